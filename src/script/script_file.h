// The definition file a word of the script face's command line names.
#pragma once

#include <string>

#include "file/definition_file.h"

namespace vx {

// The file at `path`, opened as given (no blanks dropped, case kept); its
// name shown in capitals, as the editor shows a name.
DefinitionFile ScriptFile(const std::string& path);

}  // namespace vx
