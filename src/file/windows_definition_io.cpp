// Loading and saving the definition file on Windows: the name opened
// through the wide API with no lock (windows_file_access), the save
// through a new file and ReplaceFileW or in place with a rescue copy
// (windows_file_rewrite), what another program saved meanwhile kept aside
// (windows_kept_copy).
#include "file/definition_file.h"

#include <memory>
#include <utility>

#include "file/windows_file_access.h"
#include "file/windows_file_rewrite.h"
#include "file/windows_kept_copy.h"

namespace vx {

namespace {

// Reads the file in chunks, so that nothing after line 41 need be read
// from disk; the bytes read are kept as well, to be compared with the file
// at the save.
struct HandleSource {
    static constexpr DWORD kChunk = 1 << 18;
    Platform& machine;
    HANDLE handle;
    std::unique_ptr<char[]>& buffer;
    std::string& read;
    DWORD read_error = 0;
    std::string_view Refill() {
        if (!buffer) buffer.reset(new char[kChunk]);
        machine.CheckOutsideEnd();
        DWORD got = 0;
        if (!::ReadFile(handle, buffer.get(), kChunk, &got, nullptr)) {
            read_error = ::GetLastError();
            return {};
        }
        read.append(buffer.get(), got);
        return std::string_view(buffer.get(), got);
    }
};

LinesRead ReadFileLines(Platform& machine, DefinitionFile& definition_file, const WindowsNamedFile& file) {
    LinesRead read;
    HandleSource source{machine, file.handle.get(), definition_file.read_buffer, read.bytes};
    read.error = ReadLines(source, read.lines, read.count);
    if (source.read_error != 0) {
        read.error = FileErrorForName(source.read_error, FileUse::Read, definition_file.path);
    }
    return read;
}

void RememberLoad(DefinitionFile& definition_file, const WindowsNamedFile& file, std::string bytes) {
    LastLoad& last_load = definition_file.last_load;
    last_load.done = true;
    last_load.path = definition_file.path;
    last_load.directory = file.directory;
    last_load.file = file.identity;
    last_load.through_link = file.through_link;
    last_load.size = file.size;
    last_load.written = file.written;
    last_load.bytes = std::move(bytes);
    last_load.menu_title = definition_file.slots.menu_title;
}

// What the file open for the save holds now, when another run or another
// program changed it since the load into something other than `bytes`.
bool ChangedSinceTheLoad(const LastLoad& last_load, const WindowsNamedFile& file, std::string_view bytes,
                         std::string& now) {
    if (file.identity == last_load.file && file.size == last_load.size && file.written == last_load.written) {
        return false;
    }
    if (!ReadWhole(file.handle.get(), now)) return false;
    // The load read the whole file: those bytes again are no change.
    if (static_cast<long long>(last_load.bytes.size()) == last_load.size && now == last_load.bytes) return false;
    return now != bytes;
}

// Keeps what the file holds now aside, before the save writes over it.
void KeepOtherSave(DefinitionFile& definition_file, const std::string& now, const Where& where) {
    const WindowsKeptCopy copy = KeepWindowsCopy(definition_file.path, now);
    // Nowhere to keep it: the save does not go on over it.
    if (copy.error != 0) RaiseWin32Error(copy.error, FileUse::Write, definition_file.path, where);
    definition_file.notices.push_back(OtherSaveKeptNotice(definition_file.path, copy.shown));
}

}  // namespace

void LoadDefinitionFile(Platform& machine, DefinitionFile& definition_file, const Where& where) {
    CheckDefinitionName(definition_file, where);
    // Shared: other programs may read and write the file meanwhile, and no
    // lock of theirs keeps the load out.
    WindowsNamedFile file;
    OpenWindowsFile(machine, definition_file.path, FileUse::Read, file, where);
    LinesRead read = ReadFileLines(machine, definition_file, file);
    // A load that fails half way leaves the table half read: no load counts
    // as the last one until this one succeeds.
    definition_file.last_load.done = false;
    StoreLines(definition_file.slots, read);
    if (read.error) Raise(*read.error, where);
    TakeBackups(definition_file.slots);
    RememberLoad(definition_file, file, std::move(read.bytes));
}

void WriteDefinitionFile(Platform& machine, DefinitionFile& definition_file, const SlotTable& texts,
                         const Where& where) {
    const std::string& path = definition_file.path;
    CheckDefinitionName(definition_file, where);
    const std::string bytes = DefinitionBytes(texts);
    const LastLoad& last_load = definition_file.last_load;
    const bool loaded = last_load.done && last_load.path == path;
    WindowsNamedFile file;
    OpenWindowsFile(machine, path, FileUse::Write, file, where, loaded ? &last_load : nullptr);
    std::string now;
    if (loaded && !file.created && ChangedSinceTheLoad(last_load, file, bytes, now)) {
        KeepOtherSave(definition_file, now, where);
    } else if (!loaded && !file.created && ReadWhole(file.handle.get(), now) && now != bytes) {
        // A file this run did not load: /NEW writing the template over it.
        const WindowsKeptCopy copy = KeepWindowsCopy(path, now);
        if (copy.error != 0) RaiseWin32Error(copy.error, FileUse::Write, path, where);
        definition_file.notices.push_back(ReplacedKeptNotice(path, copy.shown));
    }
    machine.CheckOutsideEnd();
    RewriteWindowsFile(machine, file, bytes, path, definition_file.kept_by_save, where);
    // The file holds this save's bytes now: another save after it compares
    // with them (the file may be another one now, so the bytes are looked
    // at).
    if (loaded) {
        LastLoad& after = definition_file.last_load;
        after.bytes = bytes;
        after.size = static_cast<long long>(bytes.size());
        after.file = {};
        after.written = 0;
    }
}

}  // namespace vx
