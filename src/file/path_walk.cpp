#include "file/path_walk.h"

#include <fcntl.h>

#include <cerrno>
#include <deque>
#include <string_view>
#include <vector>

#include "base/visible_name.h"

namespace vx {

namespace {

// The components of `text`, in order, without empty ones (a doubled or a
// trailing slash).
void PushComponentsInFront(std::deque<std::string>& pending, std::string_view text) {
    std::deque<std::string> parts;
    while (!text.empty()) {
        const std::size_t slash = text.find('/');
        const std::string_view part = text.substr(0, slash);
        if (!part.empty()) parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        text.remove_prefix(slash + 1);
    }
    pending.insert(pending.begin(), parts.begin(), parts.end());
}

bool NamesADirectory(std::string_view name) { return name.empty() || name == "." || name == ".."; }

class Walk {
public:
    Walk(FileCalls& calls, const std::string& path) : calls_(calls), path_(path) {}

    // Every component a directory's.
    WalkedName RunToDirectory() {
        if (path_.empty()) return Failed(ENOENT, true);
        if (!Start(path_[0] == '/')) return Failed(errno, true);
        PushComponentsInFront(pending_, path_);
        while (!pending_.empty()) {
            const std::string name = std::move(pending_.front());
            pending_.pop_front();
            if (name == ".") continue;
            if (const int e = Step(name, false)) return Failed(e, true);
        }
        result_.dir_path = DirectoryPath();
        return std::move(result_);
    }

    WalkedName Run() {
        const std::size_t slash = path_.find_last_of('/');
        const std::string_view last = slash == std::string::npos ? std::string_view(path_)
                                                                 : std::string_view(path_).substr(slash + 1);
        if (NamesADirectory(last)) return Failed(EISDIR, false);
        if (!Start(!path_.empty() && path_[0] == '/')) return Failed(errno, true);
        PushComponentsInFront(pending_, path_);
        while (!pending_.empty()) {
            const std::string name = std::move(pending_.front());
            pending_.pop_front();
            const bool last_component = pending_.empty();
            if (last_component && NamesADirectory(name)) return Failed(EISDIR, false);
            if (name == ".") continue;
            if (const int e = Step(name, last_component)) return Failed(e, !last_component);
            if (done_) break;
        }
        result_.dir_path = DirectoryPath();
        return std::move(result_);
    }

private:
    WalkedName Failed(int error, bool in_directory) {
        WalkedName failed;
        failed.error = error;
        failed.in_directory = in_directory;
        failed.refused_link = std::move(refused_link_);
        return failed;
    }

    // The entry `name` of the directory held, as a path from where the
    // walk began.
    std::string PathOf(const std::string& name) const {
        const std::string dir = DirectoryPath();
        if (dir == ".") return name;
        return dir.back() == '/' ? dir + name : dir + "/" + name;
    }

    // The directory held, as a path from where the walk began.
    std::string DirectoryPath() const {
        std::string text = at_root_ ? "/" : "";
        for (const std::string& part : dir_parts_) {
            if (!text.empty() && text.back() != '/') text += '/';
            text += part;
        }
        return text.empty() ? "." : text;
    }

    void Entered(const std::string& name) {
        if (name != "..") {
            dir_parts_.push_back(name);
        } else if (!dir_parts_.empty() && dir_parts_.back() != "..") {
            // Links are followed as they are met: the part taken back is
            // a directory, and its parent is the one entered.
            dir_parts_.pop_back();
        } else if (!at_root_) {
            dir_parts_.push_back(name);
        }
    }

    // The walk begins at the root or the working directory.
    bool Start(bool at_root) {
        at_root_ = at_root;
        dir_parts_.clear();
        result_.dir.reset(calls_.OpenStep(AT_FDCWD, at_root ? "/" : "."));
        return result_.dir.is_open() && calls_.Stat(result_.dir.get(), &result_.dir_st) == 0;
    }

    // One component; returns 0 or the errno value.
    int Step(const std::string& name, bool last_component) {
        UniqueFd next(calls_.OpenStep(result_.dir.get(), name.c_str()));
        if (!next.is_open()) {
            if (errno != ENOENT || !last_component) return errno;
            // Nothing of that name: the file would be made here.
            result_.name = name;
            done_ = true;
            return 0;
        }
        struct stat st {};
        if (calls_.Stat(next.get(), &st) != 0) return errno;
        if (S_ISLNK(st.st_mode)) {
            if (!LinkMayBeFollowed(st, result_.dir_st, calls_.EffectiveUser())) {
                refused_link_ = PathOf(name);
                return EACCES;
            }
            return Follow(next.get(), last_component);
        }
        if (S_ISDIR(st.st_mode)) {
            if (last_component) return EISDIR;
            Entered(name);
            result_.dir = std::move(next);
            result_.dir_st = st;
            return 0;
        }
        if (!last_component) return ENOTDIR;
        result_.name = name;
        result_.exists = true;
        result_.entry = st;
        done_ = true;
        return 0;
    }

    // A symbolic link in the directory held, which the rule lets be
    // followed: its text takes its place.
    int Follow(int link_fd, bool last_component) {
        if (++links_ > kMostLinksFollowed) return ELOOP;
        char text[4096];
        const ssize_t size = calls_.ReadLink(link_fd, text, sizeof text);
        if (size < 0) return errno;
        if (size == 0) return ENOENT;
        if (static_cast<std::size_t>(size) == sizeof text) return ENAMETOOLONG;
        const std::string_view target(text, static_cast<std::size_t>(size));
        // What the link leads to is the file now: its last component is
        // the file's name.
        if (last_component) result_.through_link = true;
        if (target.back() == '/' && last_component) return EISDIR;
        if (target[0] == '/' && !Start(true)) return errno;
        PushComponentsInFront(pending_, target);
        // A link to "/" alone: the root, a directory.
        if (pending_.empty()) return EISDIR;
        if (last_component && NamesADirectory(pending_.back())) return EISDIR;
        return 0;
    }

    FileCalls& calls_;
    const std::string& path_;
    std::deque<std::string> pending_;
    WalkedName result_;
    int links_ = 0;
    bool done_ = false;
    bool at_root_ = false;
    std::vector<std::string> dir_parts_;
    std::string refused_link_;
};

}  // namespace

bool LinkMayBeFollowed(const struct stat& link, const struct stat& directory, uid_t user) {
    const bool shared_sticky = (directory.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    if (shared_sticky && link.st_uid != user && link.st_uid != directory.st_uid) return false;
    if (link.st_uid == user || link.st_uid == 0) return true;
    const bool written_by_others_too = (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !written_by_others_too && (directory.st_uid == user || directory.st_uid == 0);
}

std::string RefusedLinkNotice(const std::string& link) {
    return "valdrix: " + VisibleName(link) +
           ": a link of another user in a directory others may write: not followed";
}

WalkedName WalkName(FileCalls& calls, const std::string& path) { return Walk(calls, path).Run(); }

WalkedName WalkDirectory(FileCalls& calls, const std::string& path) { return Walk(calls, path).RunToDirectory(); }

}  // namespace vx
