#include "file/windows_file_rights.h"

#include <aclapi.h>
#include <winternl.h>

#include <cstring>
#include <string_view>

namespace vx {

namespace {

std::vector<unsigned char> SidBytes(PSID sid) {
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return std::vector<unsigned char>(bytes, bytes + ::GetLengthSid(sid));
}

// The same entries with none marked as inherited: on a copy, they are its
// own.
void MarkOwn(std::vector<unsigned char>& dacl) {
    auto* acl = reinterpret_cast<PACL>(dacl.data());
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (::GetAce(acl, i, &ace)) static_cast<ACE_HEADER*>(ace)->AceFlags &= ~INHERITED_ACE;
    }
}

void Build(SECURITY_DESCRIPTOR& sd, WindowsFileRights& rights, bool with_owner) {
    ::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    if (with_owner && !rights.owner.empty()) ::SetSecurityDescriptorOwner(&sd, rights.owner.data(), FALSE);
    ::SetSecurityDescriptorDacl(&sd, TRUE, rights.null_dacl ? nullptr : reinterpret_cast<PACL>(rights.dacl.data()),
                                FALSE);
    constexpr SECURITY_DESCRIPTOR_CONTROL kKept = SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED;
    ::SetSecurityDescriptorControl(&sd, kKept, rights.control & kKept);
}

// Attributes of a file that a new file written with its bytes would not
// have.
constexpr DWORD kDroppedByARename = FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_SPARSE_FILE |
                                    FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_OFFLINE |
                                    0x00008000 /* FILE_ATTRIBUTE_INTEGRITY_STREAM */ |
                                    0x00040000 /* FILE_ATTRIBUTE_EA */ |
                                    0x00400000 /* FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS */;

// Whether a query failed because the file system has no such thing.
bool NotThere(DWORD error) {
    return error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_HANDLE_EOF || error == ERROR_CALL_NOT_IMPLEMENTED;
}

// Whether the file has streams other than its data.
bool HasOtherStreams(WindowsFileCalls& calls, HANDLE file, bool& known) {
    std::vector<unsigned char> buffer(64 * 1024);
    known = true;
    if (!calls.Information(file, FileStreamInfo, buffer.data(), static_cast<DWORD>(buffer.size()))) {
        known = NotThere(::GetLastError());
        return false;
    }
    constexpr std::wstring_view kData = L"::$DATA";
    for (std::size_t at = 0;;) {
        const auto* stream = reinterpret_cast<const FILE_STREAM_INFO*>(buffer.data() + at);
        const std::wstring_view name(stream->StreamName, stream->StreamNameLength / sizeof(wchar_t));
        if (stream->StreamNameLength != 0 && name != kData) return true;
        if (stream->NextEntryOffset == 0) return false;
        at += stream->NextEntryOffset;
    }
}

}  // namespace

WindowsFileRights RightsOf(HANDLE file) {
    WindowsFileRights rights;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                          nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
        return rights;
    }
    DWORD revision = 0;
    if (owner != nullptr && ::IsValidSid(owner) && ::GetSecurityDescriptorControl(sd, &rights.control, &revision)) {
        rights.known = true;
        rights.owner = SidBytes(owner);
        rights.null_dacl = dacl == nullptr;
        if (dacl != nullptr) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(dacl);
            rights.dacl.assign(bytes, bytes + dacl->AclSize);
        }
    }
    ::LocalFree(sd);
    return rights;
}

WindowsFileRights MakersOwnRights() {
    WindowsFileRights rights;
    rights.known = true;
    rights.control = SE_DACL_PROTECTED;
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        std::vector<unsigned char> user(256);
        DWORD size = 0;
        if (::GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size) ||
            (size > user.size() && (user.resize(size), ::GetTokenInformation(token, TokenUser, user.data(), size,
                                                                              &size)))) {
            rights.owner = SidBytes(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
        }
        ::CloseHandle(token);
    }
    // Without the user's SID, an empty list: no one but the handle that
    // makes the file.
    const DWORD sid_size = static_cast<DWORD>(rights.owner.size());
    rights.dacl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + sid_size);
    auto* acl = reinterpret_cast<PACL>(rights.dacl.data());
    ::InitializeAcl(acl, static_cast<DWORD>(rights.dacl.size()), ACL_REVISION);
    if (sid_size != 0) ::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, rights.owner.data());
    return rights;
}

CreationSecurity::CreationSecurity(const WindowsFileRights& rights, CreatedAs use) : rights_(rights) {
    faithful_ = rights.known;
    if (!rights.known || (use == CreatedAs::Copy && rights.null_dacl)) {
        rights_ = MakersOwnRights();
        faithful_ = false;
    } else if (use == CreatedAs::Copy) {
        MarkOwn(rights_.dacl);
        rights_.control = SE_DACL_PROTECTED;
    }
    Build(with_owner_, rights_, true);
    Build(without_owner_, rights_, false);
}

HANDLE CreateWithRights(WindowsFileCalls& calls, HANDLE dir, const std::wstring& name, DWORD access,
                        DWORD attributes, CreationSecurity& security) {
    HANDLE h = calls.OpenIn(dir, name, access, 0, FILE_CREATE, FILE_NON_DIRECTORY_FILE, attributes,
                            security.WithOwner());
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_INVALID_OWNER) {
        h = calls.OpenIn(dir, name, access, 0, FILE_CREATE, FILE_NON_DIRECTORY_FILE, attributes,
                         security.WithoutOwner());
    }
    return h;
}

bool SameOwner(const WindowsFileRights& a, const WindowsFileRights& b) {
    return a.known && b.known && !a.owner.empty() && a.owner == b.owner;
}

bool NothingARenameWouldDrop(WindowsFileCalls& calls, HANDLE file, DWORD attributes) {
    if ((attributes & kDroppedByARename) != 0) return false;
    bool known = false;
    if (HasOtherStreams(calls, file, known) || !known) return false;
    FILE_EA_INFORMATION ea{};
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = ::NtQueryInformationFile(file, &io, &ea, sizeof ea, FileEaInformation);
    if (status >= 0) return ea.EaSize == 0;
    return NotThere(::RtlNtStatusToDosError(status));
}

}  // namespace vx
