#include "file/definition_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "file/file_attributes.h"
#include "file/file_rewrite.h"
#include "file/path_walk.h"
#include "base/visible_name.h"

namespace vx {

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

    // Reads one line into `line`; returns the error that stopped it, if
    // one did.
    std::optional<ErrorNumber> ReadLine(std::string& line) {
        line.clear();
        if (!Available()) return ErrorNumber::InputPastEndOfFile;
        bool after_line_feed = false;
        while (Available()) {
            const std::size_t run = PlainRun();
            if (run > 0) {
                if (line.size() + run > kStringLimit) return ErrorNumber::OutOfStringSpace;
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
                return std::nullopt;
            }
            // A line feed that did not follow the previous line's CR is text,
            // and so is a CR straight after it.
            if (line.size() >= kStringLimit) return ErrorNumber::OutOfStringSpace;
            line.push_back(b);
            after_line_feed = b == 10;
        }
        return std::nullopt;
    }

private:
    // The bytes the rule looks at: zero, LF, CR and Ctrl-Z.
    static constexpr std::array<bool, 256> kRuleByte = [] {
        std::array<bool, 256> table{};
        table[0] = table[10] = table[13] = table[26] = true;
        return table;
    }();

    // Whether any byte of the word is zero (exact: no false alarms).
    static bool HasZeroByte(std::uint64_t word) {
        return ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0;
    }
    static bool HasRuleByte(std::uint64_t word) {
        return HasZeroByte(word) || HasZeroByte(word ^ 0x0A0A0A0A0A0A0A0Aull) ||
               HasZeroByte(word ^ 0x0D0D0D0D0D0D0D0Dull) || HasZeroByte(word ^ 0x1A1A1A1A1A1A1A1Aull);
    }

    // The length of the run of plain bytes at the start of the chunk,
    // looked at eight bytes at a time.
    std::size_t PlainRun() const {
        const char* bytes = chunk_.data();
        const std::size_t size = chunk_.size();
        std::size_t n = 0;
        for (std::uint64_t word; n + 8 <= size; n += 8) {
            std::memcpy(&word, bytes + n, 8);
            if (HasRuleByte(word)) break;
        }
        while (n < size && !kRuleByte[static_cast<std::uint8_t>(bytes[n])]) ++n;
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
// The bytes read are kept as well, to be compared with the file at the
// save.
struct FileSource {
    static constexpr std::size_t kChunk = 1 << 18;
    Platform& machine;
    FileCalls& calls;
    int fd;
    std::unique_ptr<char[]>& buffer;
    std::string& read;
    int read_error = 0;
    std::string_view Refill() {
        if (!buffer) buffer.reset(new char[kChunk]);
        ssize_t got;
        do {
            machine.CheckOutsideEnd();
            got = calls.Read(fd, buffer.get(), kChunk);
        } while (got < 0 && errno == EINTR);
        if (got < 0) read_error = errno;
        if (got <= 0) return {};
        read.append(buffer.get(), static_cast<std::size_t>(got));
        return std::string_view(buffer.get(), static_cast<std::size_t>(got));
    }
};

// Reads the 41 lines; returns the error that stopped the reading, if one
// did, and in `read` how many lines were read whole.
template <typename Source>
std::optional<ErrorNumber> ReadLines(Source& source, std::array<std::string, kLineCount>& lines, std::size_t& read) {
    LineReader<Source> reader(source);
    for (read = 0; read < lines.size(); ++read) {
        if (const std::optional<ErrorNumber> error = reader.ReadLine(lines[read])) return error;
    }
    return std::nullopt;
}

void CheckName(const DefinitionFile& file, const Where& where) {
    if (file.FileName.empty() || file.path.empty()) Raise(ErrorNumber::BadFileNameOrNumber, where);
}

// The lines a load read whole, and the error that stopped it (none when
// all 41 were read).
struct LinesRead {
    std::array<std::string, kLineCount> lines;
    std::size_t count = 0;
    std::optional<ErrorNumber> error;
    std::string bytes;  // as read from the file
};

LinesRead ReadFileLines(Platform& machine, DefinitionFile& definition_file, const NamedFile& file) {
    LinesRead read;
    FileSource source{machine, *definition_file.calls, file.fd.get(), definition_file.read_buffer, read.bytes};
    read.error = ReadLines(source, read.lines, read.count);
    if (source.read_error != 0) read.error = FileErrorFor(source.read_error, FileAccess::Read, definition_file.path);
    return read;
}

// Each line read replaces its item of the table: the lines read before a
// failing one keep their new values.
void StoreLines(SlotTable& slots, LinesRead& read) {
    std::array<std::string*, kLineCount> items{};
    items[0] = &slots.menu_title;
    for (std::size_t k = 1; k <= kKeySlots; ++k) {
        items[2 * k - 1] = &slots.definition[k];
        items[2 * k] = &slots.command[k];
    }
    for (std::size_t i = 0; i < read.count; ++i) *items[i] = std::move(read.lines[i]);
}

// The backup copies: the definitions and command lines as loaded.
void TakeBackups(SlotTable& slots) {
    for (std::size_t k = 1; k <= kKeySlots; ++k) {
        slots.definition_backup[k] = slots.definition[k];
        slots.command_backup[k] = slots.command[k];
    }
}

// What a save and a copy of unsaved edits need to know of the file loaded.
void RememberLoad(DefinitionFile& definition_file, NamedFile& file, std::string bytes) {
    LastLoad& last_load = definition_file.last_load;
    last_load.done = true;
    last_load.path = definition_file.path;
    last_load.held.dir = std::move(file.own_dir);
    last_load.held.name = file.name;
    last_load.held.directory = IdentityOf(file.dir_st);
    last_load.held.file = IdentityOf(file.st);
    last_load.held.through_link = file.through_link;
    last_load.dir_path = file.dir_path;
    last_load.group = file.st.st_gid;
    last_load.mode = file.st.st_mode & 07777;
    bool present = false;
    // An access list that cannot be read: a copy keeps to the owner.
    if (!ReadAttribute(*definition_file.calls, file.fd.get(), kAccessAclAttribute, last_load.acl, present)) {
        last_load.mode &= 0700;
    }
    last_load.size = file.st.st_size;
    last_load.modified = file.st.st_mtim;
    last_load.changed = file.st.st_ctim;
    last_load.bytes = std::move(bytes);
    last_load.menu_title = definition_file.slots.menu_title;
}

// The directory part of a message's path for a copy in `dir_path`.
std::string ShownDirectory(const std::string& path, const std::string& dir_path) {
    if (dir_path == "." && path.find('/') == std::string::npos) return "";
    return dir_path == "/" ? "/" : dir_path + "/";
}

// Whether the file open now holds just `expected`.
bool HoldsJust(Platform& machine, FileCalls& calls, int fd, const struct stat& st, std::string_view expected) {
    if (st.st_size != static_cast<off_t>(expected.size())) return false;
    std::string chunk(std::min<std::size_t>(expected.size(), std::size_t{1} << 16), '\0');
    for (std::size_t at = 0; at < expected.size();) {
        machine.CheckOutsideEnd();
        const ssize_t n = calls.ReadAt(fd, chunk.data(), std::min(chunk.size(), expected.size() - at),
                                       static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (expected.compare(at, static_cast<std::size_t>(n), chunk.data(), static_cast<std::size_t>(n)) != 0) {
            return false;
        }
        at += static_cast<std::size_t>(n);
    }
    return true;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the file open for the save was changed since the load, by
// another run or another program, into something other than `bytes`.
bool ChangedSinceTheLoad(Platform& machine, FileCalls& calls, const LastLoad& last_load, const NamedFile& file,
                         std::string_view bytes) {
    const struct stat& st = file.st;
    if (SameFile(last_load.held.file, st) && st.st_size == last_load.size &&
        SameTime(st.st_mtim, last_load.modified) && SameTime(st.st_ctim, last_load.changed)) {
        return false;
    }
    // The load read the whole file: those bytes again are no change.
    if (static_cast<off_t>(last_load.bytes.size()) == last_load.size &&
        HoldsJust(machine, calls, file.fd.get(), st, last_load.bytes)) {
        return false;
    }
    return !HoldsJust(machine, calls, file.fd.get(), st, bytes);
}

// Keeps what the file holds now aside, before the save writes over it.
void KeepOtherSave(FileCalls& calls, DefinitionFile& definition_file, const NamedFile& file,
                   const CopyPlace& place, const Where& where) {
    // What the file grants, for the copy.
    CopyLimits limits{file.st.st_gid, static_cast<mode_t>(file.st.st_mode & 07777), ""};
    bool present = false;
    if (!ReadAttribute(calls, file.fd.get(), kAccessAclAttribute, limits.acl, present)) limits.mode &= 0700;
    const KeptCopy copy = KeepCopyOf(calls, place, limits, file.fd.get());
    // Nowhere to keep it: the save does not go on over it.
    if (copy.error != 0) RaiseFileError(copy.error, FileAccess::Write, definition_file.path, where);
    definition_file.notices.push_back(OtherSaveKeptNotice(definition_file.path, copy.shown));
}

}  // namespace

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
    const std::optional<ErrorNumber> error = ReadLines(source, parsed.lines, read);
    parsed.error = error ? NumberOf(*error) : 0;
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

void LoadDefinitionFile(Platform& machine, DefinitionFile& definition_file, const Where& where) {
    CheckName(definition_file, where);
    FileCalls& calls = *definition_file.calls;
    // Shared: other programs may read and write the file meanwhile, and no
    // lock of theirs keeps the load out.
    NamedFile file;
    OpenNamedFile(machine, calls, definition_file.path, FileAccess::Read, file, where);
    LinesRead read = ReadFileLines(machine, definition_file, file);
    // A load that fails half way leaves the table half read: no load counts
    // as the last one until this one succeeds.
    definition_file.last_load.done = false;
    StoreLines(definition_file.slots, read);
    if (read.error) Raise(*read.error, where);
    TakeBackups(definition_file.slots);
    RememberLoad(definition_file, file, std::move(read.bytes));
}

CopyPlace CopyPlaceOf(const DefinitionFile& definition_file) {
    const LastLoad& last_load = definition_file.last_load;
    CopyPlace place;
    place.name = last_load.done ? last_load.held.name : LastComponentOf(definition_file.path);
    if (!last_load.done || last_load.path != definition_file.path || !last_load.held.dir.is_open()) return place;
    // Beside the file while the name still leads to its directory: the copy
    // is then where the message says it is.
    FileCalls& calls = *definition_file.calls;
    bool there = false;
    if (last_load.held.through_link) {
        there = StillLeadsTo(calls, definition_file.path, last_load.held);
    } else {
        const WalkedName dir = WalkDirectory(calls, DirectoryOf(definition_file.path));
        there = dir.error == 0 && SameFile(last_load.held.directory, dir.dir_st);
    }
    if (!there) return place;
    place.dir_fd = last_load.held.dir.get();
    place.shown_dir = ShownDirectory(definition_file.path, last_load.dir_path);
    return place;
}

void WriteDefinitionFile(Platform& machine, DefinitionFile& definition_file, const SlotTable& texts,
                         const Where& where) {
    const std::string& path = definition_file.path;
    CheckName(definition_file, where);
    FileCalls& calls = *definition_file.calls;
    const std::string bytes = DefinitionBytes(texts);
    const LastLoad& last_load = definition_file.last_load;
    const bool loaded = last_load.done && last_load.path == path;
    NamedFile file;
    OpenNamedFile(machine, calls, path, FileAccess::Write, file, where, loaded ? &last_load.held : nullptr);
    CopyPlace place;
    place.name = file.name;
    place.dir_fd = file.dir_fd;
    place.shown_dir = ShownDirectory(path, loaded ? last_load.dir_path : file.dir_path);
    if (loaded && !file.created && ChangedSinceTheLoad(machine, calls, last_load, file, bytes)) {
        KeepOtherSave(calls, definition_file, file, place, where);
    }
    machine.CheckOutsideEnd();
    const RewriteOutcome outcome =
        RewriteFile(machine, calls, file, bytes, path, place, definition_file.kept_by_save, where);
    if (!outcome.durable) definition_file.notices.push_back(NotDurableNotice(path));
    // The file holds this save's bytes now: another save after it compares
    // with them (the times are not known, so the bytes are looked at).
    if (loaded) {
        LastLoad& after = definition_file.last_load;
        after.bytes = bytes;
        after.size = static_cast<off_t>(bytes.size());
        after.modified = after.changed = {};
    }
}

std::string NotDurableNotice(const std::string& path) {
    return "valdrix: " + VisibleName(path) + " is saved, but a power cut may still undo the save: its directory could not be synced";
}

std::string OtherSaveKeptNotice(const std::string& path, const std::string& kept_in) {
    return "valdrix: " + VisibleName(path) + " was changed by another program since it was loaded; what it held is kept in " +
           VisibleName(kept_in);
}

}  // namespace vx
