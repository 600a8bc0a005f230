// Who owns a file on Windows and what its access control list grants, and
// the security descriptors the save creates its files with, so that no
// file it makes is ever open to more than the file it comes from, not even
// for a moment: the new file that takes the old one's place is created with
// the old one's owner and DACL; a copy (the edits kept, the rescue copy,
// what another program saved) with the same owner and grants, fixed on the
// copy itself (protected: nothing is inherited from where the copy is put);
// where the file's own cannot be read, a copy is its maker's alone.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "file/windows_file_calls.h"

namespace vx {

struct WindowsFileRights {
    bool known = false;              // read from the file
    std::vector<unsigned char> owner;  // the owner's SID
    bool null_dacl = false;          // a DACL that grants everyone everything
    std::vector<unsigned char> dacl;  // the DACL, as the system holds it
    SECURITY_DESCRIPTOR_CONTROL control = 0;
};

// The owner and DACL of the open file `file` (opened with READ_CONTROL:
// GENERIC_READ includes it); not known when they cannot be read.
WindowsFileRights RightsOf(HANDLE file);

// Its maker's alone: the user running the program, with every right, and
// no one else.
WindowsFileRights MakersOwnRights();

// What a file is created with. `Copy` has the grants of the file it comes
// from, protected from the directory's inheritable entries (its maker's
// alone when those are not known, or grant everyone everything); `NewFile`
// is the file's own descriptor as it stands, to be put in its place in the
// same directory.
enum class CreatedAs { Copy, NewFile };
class CreationSecurity {
public:
    CreationSecurity(const WindowsFileRights& rights, CreatedAs use);
    CreationSecurity(const CreationSecurity&) = delete;
    CreationSecurity& operator=(const CreationSecurity&) = delete;
    // The descriptor with the owner, and without it: the system lets a
    // user make only themselves (or a group of theirs) the owner of a new
    // file, and refuses any other owner (ERROR_INVALID_OWNER).
    PSECURITY_DESCRIPTOR WithOwner() { return &with_owner_; }
    PSECURITY_DESCRIPTOR WithoutOwner() { return &without_owner_; }
    // Whether the descriptor is the file's own owner and DACL.
    bool Faithful() const { return faithful_; }

private:
    WindowsFileRights rights_;
    SECURITY_DESCRIPTOR with_owner_{};
    SECURITY_DESCRIPTOR without_owner_{};
    bool faithful_ = false;
};

// A new file `name` in the directory `dir`, open for `access` and shared
// with no one, made with `attributes` and `security` (without its owner
// where the system refuses that owner); INVALID_HANDLE_VALUE on a failure.
HANDLE CreateWithRights(WindowsFileCalls& calls, HANDLE dir, const std::wstring& name, DWORD access,
                        DWORD attributes, CreationSecurity& security);

// Whether two files have the same owner.
bool SameOwner(const WindowsFileRights& a, const WindowsFileRights& b);

// What a new file put in the place of the open file `file` (attributes
// `attributes`) by a rename would not have: streams other than its data,
// extended attributes, or compression, encryption, sparseness and the like
// that a new file does not get by being written. True when there is none of
// them (as far as the file system has such things).
bool NothingARenameWouldDrop(WindowsFileCalls& calls, HANDLE file, DWORD attributes);

}  // namespace vx
