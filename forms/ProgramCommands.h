// What the program does with its arguments when it opens no window, on every system alike:
// --help and --version, the collection's export and import as text, and a refusal of anything
// else. Each front-end only hands over its arguments and its standard streams.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace forms {

// `args` without the program's own name. Nothing when there are none (the windows open);
// otherwise the exit code, after the output on standard output and any one-line message on
// standard error.
std::optional<int> RunProgramCommand(const std::vector<std::string>& args);

// --export TARGET: the collection in "file.base" as text into TARGET, or standard output for "-".
int ExportCollection(const std::string& target);
// --import SOURCE: "file.base" replaced with the collection the text in SOURCE ("-": standard
// input) describes, only while no strip holds this folder.
int ImportCollection(const std::string& source);

}  // namespace forms
