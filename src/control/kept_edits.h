// Edits that were not saved, kept in a file of their own when the run ends
// without the user's choice: the connection dropped, the run was told to
// terminate, or the save failed.
#pragma once

#include <string>

#include "control/definition_file.h"

namespace vx {

// Whether the menu title or any definition or command line differs from
// the last load.
bool HasUnsavedEdits(const DefinitionFile& file);

// Writes the slot table, as a save would write it, to a new file: NAME.save
// beside the definition file (NAME.save.1, NAME.save.2 ... when that name is
// taken), else $HOME/BASENAME.save, numbered the same way. Never replaces
// anything and never follows a link planted at those names; the file's mode
// is never wider than the definition file's. Returns the name written, or
// an empty string when there was nothing to keep or nowhere to keep it.
std::string KeepUnsavedEdits(const DefinitionFile& file);

// The line for standard error that says where the edits went.
std::string KeptEditsNotice(const std::string& kept_in);

}  // namespace vx
