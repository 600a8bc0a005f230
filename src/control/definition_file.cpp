#include "control/definition_file.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "control/file_rewrite.h"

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
struct FileSource {
    static constexpr std::size_t kChunk = 1 << 18;
    Platform& machine;
    int fd;
    std::unique_ptr<char[]>& buffer;
    int read_error = 0;
    std::string_view Refill() {
        if (!buffer) buffer.reset(new char[kChunk]);
        ssize_t got;
        do {
            machine.CheckOutsideEnd();
            got = ::read(fd, buffer.get(), kChunk);
        } while (got < 0 && errno == EINTR);
        if (got < 0) read_error = errno;
        return got > 0 ? std::string_view(buffer.get(), static_cast<std::size_t>(got)) : std::string_view();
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

void CheckName(const DefinitionFile& file, const Where& where) {
    if (file.FileName.empty() || file.path.empty()) Raise(52, where);
}

// Opens the file to read, shared: other programs may read and write it
// meanwhile; only one that holds it locked for itself keeps us out.
void OpenForSharedReading(Platform& machine, const std::string& path, NamedFile& file, const Where& where) {
    OpenNamedFile(machine, path, FileAccess::Read, file, where);
    if (::flock(file.fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) Raise(70, where);
}

// The lines a load read whole, and the error number that stopped it (0
// when all 41 were read).
struct LinesRead {
    std::array<std::string, kLineCount> lines;
    std::size_t count = 0;
    int error = 0;
};

LinesRead ReadFileLines(Platform& machine, DefinitionFile& definition_file, const NamedFile& file) {
    FileSource source{machine, file.fd.get(), definition_file.read_buffer};
    LinesRead read;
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
void RememberLoad(DefinitionFile& definition_file, const NamedFile& file) {
    LastLoad& last_load = definition_file.last_load;
    last_load.done = true;
    last_load.file = {file.st.st_dev, file.st.st_ino, file.st.st_uid, file.through_link};
    last_load.group = file.st.st_gid;
    last_load.mode = file.st.st_mode & 07777;
    last_load.menu_title = definition_file.slots.menu_title;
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

void LoadDefinitionFile(Platform& machine, DefinitionFile& definition_file, const Where& where) {
    CheckName(definition_file, where);
    NamedFile file;
    OpenForSharedReading(machine, definition_file.path, file, where);
    LinesRead read = ReadFileLines(machine, definition_file, file);
    // A load that fails half way leaves the table half read: no load counts
    // as the last one until this one succeeds.
    definition_file.last_load.done = false;
    StoreLines(definition_file.slots, read);
    if (read.error != 0) Raise(read.error, where);
    TakeBackups(definition_file.slots);
    RememberLoad(definition_file, file);
}

void WriteDefinitionFile(Platform& machine, const DefinitionFile& definition_file, const SlotTable& texts,
                         const Where& where) {
    const std::string& path = definition_file.path;
    CheckName(definition_file, where);
    const std::string bytes = DefinitionBytes(texts);
    const LastLoad& last_load = definition_file.last_load;
    NamedFile file;
    OpenNamedFile(machine, path, FileAccess::Write, file, where, last_load.done ? &last_load.file : nullptr);
    RewriteFile(machine, file, bytes, path, where);
}

}  // namespace vx
