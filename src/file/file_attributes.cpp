#include "file/file_attributes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vx {

namespace {

bool Unsupported(int e) { return e == ENOTSUP || e == EOPNOTSUPP; }

bool Absent(int e) { return e == ENODATA || Unsupported(e); }

}  // namespace

bool ReadAttributes(FileCalls& calls, int fd, Attributes& attributes) {
    attributes.clear();
    std::string names;
    for (;;) {
        const ssize_t size = calls.ListAttributes(fd, nullptr, 0);
        if (size < 0) return Unsupported(errno);
        if (size == 0) return true;
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = calls.ListAttributes(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return false;  // grown meanwhile: again
    }
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (name.empty()) continue;
        std::string value;
        bool present = false;
        if (!ReadAttribute(calls, fd, name.c_str(), value, present)) return false;
        if (present) attributes.emplace_back(name, std::move(value));
    }
    return true;
}

bool ReadAttribute(FileCalls& calls, int fd, const char* name, std::string& value, bool& present) {
    present = false;
    value.clear();
    for (;;) {
        const ssize_t size = calls.GetAttribute(fd, name, nullptr, 0);
        if (size < 0) return Absent(errno);
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = calls.GetAttribute(fd, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            present = true;
            return true;
        }
        if (errno != ERANGE) return Absent(errno);
    }
}

bool SameAttributes(Attributes a, Attributes b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

bool GiveAttributes(FileCalls& calls, int fd, const Attributes& wanted) {
    Attributes had;
    if (!ReadAttributes(calls, fd, had)) return false;
    for (const auto& attribute : had) {
        const std::string& name = attribute.first;
        const bool kept = std::any_of(wanted.begin(), wanted.end(), [&](const auto& w) { return w.first == name; });
        if (!kept && calls.RemoveAttribute(fd, name.c_str()) != 0 && !Absent(errno)) return false;
    }
    for (const auto& [name, value] : wanted) {
        if (calls.SetAttribute(fd, name.c_str(), value.data(), value.size()) != 0) return false;
    }
    return true;
}

bool SeesEveryAttribute(FileCalls& calls, int new_fd) {
    constexpr const char* kProbe = "trusted.valdrix-probe";
    // A file system that keeps no attributes at all (FAT through FUSE) has
    // none to hide; the kernel refuses a trusted.* one to an ordinary user
    // before the file system is asked, so the probe alone cannot tell.
    if (calls.ListAttributes(new_fd, nullptr, 0) < 0 && Unsupported(errno)) return true;
    if (calls.SetAttribute(new_fd, kProbe, "1", 1) != 0) {
        return Unsupported(errno) || ((errno == EPERM || errno == EACCES) && calls.KeepsNoHiddenAttributes(new_fd));
    }
    return calls.RemoveAttribute(new_fd, kProbe) == 0;
}

bool GiveAccessAcl(FileCalls& calls, int fd, const std::string& acl) {
    if (!acl.empty()) return calls.SetAttribute(fd, kAccessAclAttribute, acl.data(), acl.size()) == 0;
    return calls.RemoveAttribute(fd, kAccessAclAttribute) == 0 || Absent(errno);
}

}  // namespace vx
