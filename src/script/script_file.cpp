#include "script/script_file.h"

namespace vx {

DefinitionFile ScriptFile(const std::string& path) {
    DefinitionFile file;
    file.path = path;
    file.FileName = path;
    for (char& c : file.FileName) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return file;
}

}  // namespace vx
