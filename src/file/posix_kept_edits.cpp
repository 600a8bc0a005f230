// Edits not saved, kept on a POSIX system in a copy beside the file, in
// $HOME or in a private temporary directory (see kept_copy.h).
#include "file/kept_edits.h"

#include <fcntl.h>

#include "file/kept_copy.h"

namespace vx {

namespace {

// What the file grants now, which the copy may not exceed: the file at the
// name held since the load, while it is still the file loaded. Where it is
// not (another file has its name, or none does), or its rights cannot be
// read, the copy is the owner's alone; where only its mode can be seen
// (the user may no longer read it), the owner's bits of that.
CopyLimits LimitsNow(FileCalls& calls, const LastLoad& last_load) {
    const HeldName& held = last_load.held;
    if (!held.dir.is_open()) return OwnerOnlyLimits();
    struct stat entry {};
    if (calls.StatAt(held.dir.get(), held.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode) ||
        !SameFile(held.file, entry)) {
        return OwnerOnlyLimits();
    }
    const UniqueFd fd(
        calls.OpenAt(held.dir.get(), held.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    struct stat st {};
    if (!fd.is_open() || calls.Stat(fd.get(), &st) != 0 || !SameFile(held.file, st)) {
        CopyLimits limits;
        limits.group = entry.st_gid;
        limits.mode = entry.st_mode & 0700;
        limits.owner = entry.st_uid;
        return limits;
    }
    return CopyLimitsOf(calls, fd.get(), st);
}

}  // namespace

std::string KeepUnsavedEdits(DefinitionFile& file) {
    if (!HasUnsavedEdits(file) || file.path.empty()) return {};
    if (!file.kept_by_save.empty()) return file.kept_by_save;
    FileCalls& calls = *file.calls;
    const KeptCopy copy = KeepCopy(calls, CopyPlaceOf(file), LimitsNow(calls, file.last_load), DefinitionBytes(file.slots));
    TellRefusedLinks(copy, file.notices);
    if (copy.error != 0) {
        file.notices.push_back(NothingKeptNotice(file.path));
        return {};
    }
    return copy.shown;
}

}  // namespace vx
