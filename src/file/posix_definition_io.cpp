// Loading and saving the definition file on a POSIX system: the name
// walked once and the directory held (file_access), the save on its two
// roads (file_rewrite), what another program saved meanwhile, or what /NEW
// writes over, kept aside (kept_copy).
#include "file/definition_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "file/file_rewrite.h"
#include "file/line_rule.h"
#include "file/path_walk.h"

namespace vx {

namespace {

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

LinesRead ReadFileLines(Platform& machine, DefinitionFile& definition_file, const NamedFile& file) {
    LinesRead read;
    FileSource source{machine, *definition_file.calls, file.fd.get(), definition_file.read_buffer, read.bytes};
    read.error = ReadLines(source, read.lines, read.count);
    if (source.read_error != 0) read.error = FileErrorFor(source.read_error, FileAccess::Read, definition_file.path);
    return read;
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

// Keeps what the file holds now aside, before the save writes over it: no
// more than a definition file can hold (a file made larger, or sparse, by
// another hand is not copied whole), with what the file grants now. Where
// it can be kept nowhere, the save does not go on over it.
void KeepWhatItHeld(FileCalls& calls, DefinitionFile& definition_file, const NamedFile& file, const CopyPlace& place,
                    bool before_new, const Where& where) {
    const KeptCopy copy =
        KeepCopyOf(calls, place, CopyLimitsOf(calls, file.fd.get(), file.st), file.fd.get(), kLargestDefinitionFile);
    if (copy.error != 0) RaiseNoPlaceForCopy(copy, definition_file.path, where);
    const std::string& path = definition_file.path;
    if (copy.whole) {
        definition_file.notices.push_back(before_new ? ReplacedKeptNotice(path, copy.shown)
                                                     : OtherSaveKeptNotice(path, copy.shown));
    } else {
        definition_file.notices.push_back(before_new ? ReplacedPartKeptNotice(path, copy.shown, copy.copied)
                                                     : OtherSavePartKeptNotice(path, copy.shown, copy.copied));
    }
}

}  // namespace

void LoadDefinitionFile(Platform& machine, DefinitionFile& definition_file, const Where& where) {
    CheckDefinitionName(definition_file, where);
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
    CheckDefinitionName(definition_file, where);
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
    place.file_fd = file.fd.get();
    // A read-only file is refused by the rewrite: nothing of it needs keeping.
    if (!file.created && (file.st.st_mode & 0222) != 0) {
        if (loaded && ChangedSinceTheLoad(machine, calls, last_load, file, bytes)) {
            KeepWhatItHeld(calls, definition_file, file, place, false, where);
        } else if (!loaded && !HoldsJust(machine, calls, file.fd.get(), file.st, bytes)) {
            // A file this run did not load: /NEW writing the template over
            // it. Once it holds the template, writing that again keeps
            // nothing.
            KeepWhatItHeld(calls, definition_file, file, place, true, where);
        }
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

}  // namespace vx
