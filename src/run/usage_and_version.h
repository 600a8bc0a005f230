// --help and --version: when one of them is the whole command line and no
// file of that name exists, the program prints its usage text or its
// version to standard output and ends, before any terminal is opened and
// without touching a file. Every other command line is the editor's.
#pragma once

#include <string>
#include <string_view>

namespace vx {

// The package version, X.Y.Z, given by the build. The screens' own
// "Valdrix v1.0" texts do not follow it.
std::string_view ProgramVersion();

// "valdrix X.Y.Z" and a line end.
std::string VersionText();

// The synopsis, how to leave without saving, what /NEW does, where the
// keys are explained, the exit status and the environment the program
// honours (on Windows, where edits not saved are kept instead).
std::string UsageText();

// The line on standard error after the command line error screen, which
// names no way to call the program: the synopsis and where to learn more.
std::string_view UsageLine();

enum class Information { None, Usage, Version };

// Usage or Version when the only argument is exactly "--help" or
// "--version" and nothing of that name exists: a file, a directory or a
// symbolic link called so is opened as any name is.
Information InformationAsked(int argc, const char* const* argv);

// Whether anything of this name exists (a file, a directory, a symbolic
// link). Only "no such file" counts as absent: a name that cannot be
// looked up for another reason is left to the editor, which reports what
// opening it does.
bool NameExists(const char* name);

// Writes the text asked for to standard output. Returns the exit status:
// 0, or 1 with a message on standard error when the text could not be
// written (a full disk, a closed standard output).
int PrintInformation(Information information);

}  // namespace vx
