#include "control/definition_file.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace vx {

SlotTable gSlots;
std::string gFileName;
std::string gFilePath;

namespace {

constexpr int kLineCount = 41;

// The line rule, over any source of bytes whose Refill() gives the next
// chunk (empty at the physical end). A Ctrl-Z is the end of the file for
// good. Runs of bytes that the rule passes through unchanged are copied
// whole.
template <typename Source>
class LineReader {
public:
    explicit LineReader(Source& source) : source_(source) {}

    // Reads one line into `line`; returns 0, or the error number.
    int ReadLine(std::string& line) {
        line.clear();
        if (!Available()) return 62;
        bool after_line_feed = false;
        while (Available()) {
            const std::size_t run = PlainRun();
            if (run > 0) {
                if (line.size() + run > kStringLimit) return 14;
                line.append(chunk_.data(), run);
                chunk_.remove_prefix(run);
                after_line_feed = false;
                continue;
            }
            const char b = chunk_.front();
            chunk_.remove_prefix(1);
            if (b == 0) continue;  // zero bytes are dropped
            if (b == 13 && !after_line_feed) {
                TakeLineFeed();
                return 0;
            }
            // A line feed that did not follow the previous line's CR is text,
            // and so is a CR straight after it.
            if (line.size() >= kStringLimit) return 14;
            line.push_back(b);
            after_line_feed = b == 10;
        }
        return 0;
    }

private:
    // The bytes the rule looks at: zero, LF, CR and Ctrl-Z.
    static constexpr std::array<bool, 256> kRuleByte = [] {
        std::array<bool, 256> table{};
        table[0] = table[10] = table[13] = table[26] = true;
        return table;
    }();

    std::size_t PlainRun() const {
        std::size_t n = 0;
        while (n < chunk_.size() && !kRuleByte[static_cast<std::uint8_t>(chunk_[n])]) ++n;
        return n;
    }

    // Whether a byte waits to be taken.
    bool Available() {
        if (ended_) return false;
        if (chunk_.empty()) chunk_ = source_.Refill();
        if (chunk_.empty() || chunk_.front() == 26) ended_ = true;
        return !ended_;
    }

    // The line feed that may follow the CR ending a line (zero bytes
    // between them are dropped).
    void TakeLineFeed() {
        while (Available() && chunk_.front() == 0) chunk_.remove_prefix(1);
        if (Available() && chunk_.front() == 10) chunk_.remove_prefix(1);
    }

    Source& source_;
    std::string_view chunk_;
    bool ended_ = false;
};

struct MemorySource {
    std::string_view bytes;
    std::string_view Refill() { return std::exchange(bytes, std::string_view()); }
};

// Reads a file descriptor in chunks, so that nothing after line 41 need be
// read from disk.
struct FileSource {
    int fd;
    int read_error = 0;
    // One buffer for every load of the run: page entries reload often.
    static inline std::array<char, 1 << 18> buffer;
    std::string_view Refill() {
        ssize_t got;
        do {
            got = ::read(fd, buffer.data(), buffer.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0) read_error = errno;
        return got > 0 ? std::string_view(buffer.data(), static_cast<std::size_t>(got)) : std::string_view();
    }
};

// Reads the 41 lines; returns 0 or the error number, and in `read` how
// many lines were read whole.
template <typename Source>
int ReadLines(Source& source, std::array<std::string, kLineCount>& lines, std::size_t& read) {
    LineReader<Source> reader(source);
    for (read = 0; read < lines.size(); ++read) {
        if (const int error = reader.ReadLine(lines[read])) return error;
    }
    return 0;
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool DirectoryMissing(const std::string& path) {
    struct stat st{};
    const std::string dir = DirectoryOf(path);
    if (::stat(dir.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
    return !S_ISDIR(st.st_mode);
}

// Follows symbolic links to the file they finally name, so that a save
// replaces the target and keeps the link. Returns false (errno set) when
// the chain is too long.
bool ResolveLinks(std::string& path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::vector<char> target(static_cast<std::size_t>(PATH_MAX) + 1);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (n < 0) return true;
        std::string next(target.data(), static_cast<std::size_t>(n));
        if (next.empty() || next[0] != '/') {
            const std::string dir = DirectoryOf(path);
            next = (path.find('/') == std::string::npos ? std::string() : dir + "/") + next;
        }
        path = next;
    }
    errno = ELOOP;
    return false;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void CheckName(const std::string& path, const Where& where) {
    if (gFileName.empty() || path.empty()) Raise(52, where);
}

[[noreturn]] void RaiseFileError(int errno_value, FileAccess access, const std::string& path, const Where& where) {
    Raise(FileErrorFor(errno_value, access, path), where);
}

// Writes straight into something that is not a regular file (a device, a
// FIFO): there is no previous content to keep.
void WriteDirect(const std::string& path, std::string_view bytes, const Where& where) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) RaiseFileError(errno, FileAccess::Write, path, where);
    if (!WriteAll(fd, bytes)) {
        const int e = errno;
        ::close(fd);
        RaiseFileError(e, FileAccess::Write, path, where);
    }
    ::close(fd);
}

}  // namespace

int FileErrorFor(int errno_value, FileAccess access, const std::string& path) {
    switch (errno_value) {
    case ENOENT:
        if (DirectoryMissing(path)) return 76;
        return access == FileAccess::Read ? 53 : 76;
    case ENOTDIR:
        return 76;
    case EISDIR:
    case EACCES:
    case EPERM:
        return 75;
    case EROFS:
    case EWOULDBLOCK:
    case ETXTBSY:
        return 70;
    case ENAMETOOLONG:
    case ELOOP:
    case EILSEQ:
    case EINVAL:  // a file system with naming rules of its own refusing a character
        return 64;
    case EMFILE:
    case ENFILE:
    case EMLINK:
        return 67;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return 61;
    case EIO:
        return 57;
    case ENXIO:
    case ENODEV:
        return 68;
    case ENOMEDIUM:
        return 71;
    default:
        return access == FileAccess::Read ? 53 : 57;
    }
}

SlotTable NewFileTemplate() {
    SlotTable t;
    t.menu_title = "Menu Title";
    for (int k = 1; k <= kKeySlots; ++k) t.definition[static_cast<std::size_t>(k)] = "Not Defined";
    return t;
}

ParsedFile ParseDefinitionBytes(std::string_view bytes) {
    ParsedFile parsed;
    MemorySource source{bytes};
    std::size_t read = 0;
    parsed.error = ReadLines(source, parsed.lines, read);
    return parsed;
}

std::string DefinitionBytes(const SlotTable& texts) {
    std::size_t size = texts.menu_title.size() + 2 * kLineCount;
    for (int k = 1; k <= kKeySlots; ++k) {
        size += texts.definition[static_cast<std::size_t>(k)].size() + texts.command[static_cast<std::size_t>(k)].size();
    }
    std::string out;
    out.reserve(size);
    auto line = [&out](const std::string& text) {
        out += text;
        out += "\r\n";
    };
    line(texts.menu_title);
    for (std::size_t k = 1; k <= kKeySlots; ++k) {
        line(texts.definition[k]);
        line(texts.command[k]);
    }
    return out;
}

void LoadDefinitionFile(const Where& where) {
    const std::string& path = gFilePath;
    CheckName(path, where);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) RaiseFileError(errno, FileAccess::Read, path, where);
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        Raise(75, where);
    }
    // Shared reading: other programs may read and write the file meanwhile;
    // only one that holds it locked for itself keeps us out.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        Raise(70, where);
    }
    FileSource source{fd};
    std::array<std::string, kLineCount> lines;
    std::size_t read = 0;
    int error = ReadLines(source, lines, read);
    ::close(fd);
    if (source.read_error != 0) error = FileErrorFor(source.read_error, FileAccess::Read, path);

    // Each read replaces its item at once: the lines read before a failing
    // one keep their new values.
    std::array<std::string*, kLineCount> items{};
    items[0] = &gSlots.menu_title;
    for (std::size_t k = 1; k <= kKeySlots; ++k) {
        items[2 * k - 1] = &gSlots.definition[k];
        items[2 * k] = &gSlots.command[k];
    }
    for (std::size_t i = 0; i < read; ++i) *items[i] = std::move(lines[i]);
    if (error != 0) Raise(error, where);
    for (std::size_t k = 1; k <= kKeySlots; ++k) {
        gSlots.definition_backup[k] = gSlots.definition[k];
        gSlots.command_backup[k] = gSlots.command[k];
    }
}

void WriteDefinitionFile(const SlotTable& texts, const Where& where) {
    std::string path = gFilePath;
    CheckName(path, where);
    if (!ResolveLinks(path)) RaiseFileError(errno, FileAccess::Write, path, where);
    const std::string bytes = DefinitionBytes(texts);

    struct stat st{};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) RaiseFileError(errno, FileAccess::Write, path, where);
    if (exists) {
        if (S_ISDIR(st.st_mode)) Raise(75, where);
        if (!S_ISREG(st.st_mode)) {
            WriteDirect(path, bytes, where);
            return;
        }
        // A read-only file stays refused even where a rename could replace
        // it, and even for the superuser. Any other refusal is named by its
        // cause: a write-protected disk is not a read-only file.
        if ((st.st_mode & 0222) == 0) Raise(75, where);
        if (::access(path.c_str(), W_OK) != 0) RaiseFileError(errno, FileAccess::Write, path, where);
    } else if (DirectoryMissing(path)) {
        Raise(76, where);
    }

    // Another program holding the file locked for itself keeps us out.
    int lock_fd = -1;
    if (exists) {
        lock_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (lock_fd >= 0 && ::flock(lock_fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(lock_fd);
            Raise(70, where);
        }
    }
    auto unlock = [&lock_fd] {
        if (lock_fd >= 0) ::close(lock_fd);
        lock_fd = -1;
    };

    // Write the new content beside the target, make it durable, then put it
    // in the target's place in one step: the previous file stays whole
    // until the new one is complete.
    std::string temp = DirectoryOf(path) + "/.valdrix-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        unlock();
        RaiseFileError(e, FileAccess::Write, path, where);
    }
    // Any failure from here on removes the temporary file first.
    auto fail = [&](int e) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        unlock();
        RaiseFileError(e, FileAccess::Write, path, where);
    };
    if (!WriteAll(fd, bytes)) fail(errno);
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) fail(errno);
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
        // Only the superuser may give a file away; the content is what
        // counts, so an ordinary user's save goes on without it.
        [[maybe_unused]] const int owner_kept = ::fchown(fd, st.st_uid, st.st_gid);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) fail(errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) fail(errno);
    unlock();
    const int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace vx
