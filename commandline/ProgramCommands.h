// The program's command line, on every system alike: --help and --version, the collection's
// export, import and list as text, --toggle, and a refusal of anything else; and the rule of a second
// start (ask the strip running in the folder to show itself). Each front-end only reads its
// arguments, sets up its standard streams and hands both over.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class StripLock;
}

namespace commandline {

// `args` without the program's own name. Nothing when there are none (the windows open);
// otherwise the exit code, after the output on standard output and any one-line message on
// standard error.
std::optional<int> RunProgramCommand(const std::vector<std::string>& args);

// --export TARGET: the collection in "file.base" as text into TARGET, or standard output for "-".
int ExportCollection(const std::string& target);
// --import SOURCE: "file.base" replaced with the collection the text in SOURCE ("-": standard
// input) describes, only while no strip holds this folder.
int ImportCollection(const std::string& source);
// --list: the used slots of "file.base", one a line, "N<TAB>name" (the name as the export writes
// it), in slot order; nothing for an empty collection.
int ListCollection();
// --toggle (Linux): the strip running in this folder hides or shows, as on Escape; no window.
int ToggleStrip();

// Before a strip opens: nothing when this start is to be the folder's strip (it took `lock`, or no
// lock can be had here, which it says); otherwise the exit code, after the strip of the user's that
// runs in this folder was asked to show itself, with one line saying so (or that it does not
// answer). `beforeSaying` makes standard error reachable first, where a window program has none.
std::optional<int> ShowRunningStrip(platform::StripLock& lock,
                                    const std::function<void()>& beforeSaying = {});

}  // namespace commandline
