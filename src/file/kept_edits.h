// Edits that were not saved, kept in a file of their own when the run ends
// without the user's choice: the connection dropped, the run was told to
// terminate, or the save failed.
#pragma once

#include <string>

#include "file/definition_file.h"

namespace vx {

// Whether the menu title or any definition or command line differs from
// the last load.
bool HasUnsavedEdits(const DefinitionFile& file);

// Writes the slot table, as a save would write it, to a new file: NAME.save
// beside the definition file (NAME.save.1, NAME.save.2 ... when that name is
// taken), else $HOME/NAME.save (on Windows, in the user's profile
// directory), numbered the same way, else (on POSIX systems) in a private
// directory made for it under $TMPDIR, /var/tmp or /tmp; a copy beside the
// file grants no more than the file does at that moment (see kept_copy.h
// for how such a copy is made). Returns the name written (the copy a failed
// save already left, if it did), or an empty string when there was nothing
// to keep or nowhere to keep it; in that last case the file's notices say
// so.
std::string KeepUnsavedEdits(DefinitionFile& file);

// The line for standard error that says where the edits went.
std::string KeptEditsNotice(const std::string& kept_in);
// The line for standard error when they could be kept nowhere.
std::string NothingKeptNotice(const std::string& path);

}  // namespace vx
