// --set and --apply: the file loaded, the changes held to the field rules
// (field_changes.h) and made, and the file saved by the editor's own save
// (WriteDefinitionFile: the same roads, rights, rescue copy and keeping of
// what another program saved meanwhile), all 41 lines written as the
// closing routine writes them, whether or not a value changed.
//
// A file that does not load is not changed; nor is one for which a change
// is refused (every refusal is told). A save that fails keeps the changes
// as the editor keeps the edits of a failed save (kept_edits.h), and an
// end from outside during the load or the save stops it with the file
// whole, keeping the changes where a hangup or a termination ended it.
// Standard error tells what failed and where the changes were kept, then
// the save's own notices, as the editor's do.
#pragma once

#include <string>
#include <vector>

#include "script/field_changes.h"
#include "script/script_streams.h"

namespace vx {

// Returns the exit status: 0 when the file was saved, 1 when not.
int ChangeDefinitionFile(ScriptStreams& streams, const std::string& path, const std::vector<FieldChange>& changes);

}  // namespace vx
