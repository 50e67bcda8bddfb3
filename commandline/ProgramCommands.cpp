#include "commandline/ProgramCommands.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "forms/CollectionText.h"
#include "platform/file.h"
#include "platform/lock.h"
#include "platform/messages.h"
#include "platform/toggle.h"
#include "store/BaseFile.h"
#include "store/ScriptTable.h"

namespace commandline {
namespace {

const char kUsage[] =
    "Usage: favscripts [--help | --version | --export FILE | --import FILE | --list | --toggle]\n"
    "Keeps your favourite scripts one pick away in a strip along the bottom of the screen.\n"
    "Your collection is file.base, in the folder it is started from: through the launcher on\n"
    "your PATH and from the menu (Linux), the program's own folder.\n"
    "Escape, in any program, hides the strip and brings it back.\n"
    "  --export FILE  writes the collection as UTF-8 text to FILE (- for standard output)\n"
    "  --import FILE  replaces file.base with the collection the text in FILE (- for standard\n"
    "                 input) describes; refused while a strip runs in this folder\n"
    "  --list         prints the used slots, one a line: the number, a tab, the name\n"
    "  --toggle       (Linux) hides or shows your strip running in this folder, as Escape does:\n"
    "                 for a key binding of a desktop where Escape does not reach the strip\n";

void Fail(const std::string& why) { platform::WriteStandardError("favscripts: " + why + "\n"); }

// `text` on standard output; false, after one line saying why, where not all of it went there (a
// full device, the file-size limit), so that no command says it printed what it did not.
bool Print(std::string_view text) {
  std::fflush(stdout);
  if (const std::error_code error = platform::WriteStandardOutput(text.data(), text.size())) {
    Fail("could not write standard output (" + error.message() + ")");
    return false;
  }
  return true;
}

// Far more than the text of a full collection (300 x 101 fields of 128 characters, each at most
// three bytes of UTF-8, about 12 MB): anything larger is no collection, and is not read whole.
constexpr std::size_t kMaxCollectionText = std::size_t{64} << 20;

// Empty when the whole text was read; else why not (the system's error, or that it is too large).
std::string ReadAll(const char* source, std::string& text) {
  const std::error_code error = std::strcmp(source, "-") == 0
                                    ? platform::ReadStandardInput(text, kMaxCollectionText)
                                    : platform::ReadWholeFile(source, text, kMaxCollectionText);
  if (error) return error.message();
  return text.size() > kMaxCollectionText ? "it is larger than any collection's text, 64 MiB" : "";
}

// The collection in "file.base" into ScriptTable; false, after one line ending in `nothing`, for a
// base that is there but does not read whole, or is no file, which is not taken for the collection.
bool LoadCollection(const char* nothing) {
  std::memset(&ScriptTable, 0, sizeof ScriptTable);
  if (!LoadBase()) {
    Fail(platform::FullPath(kBaseFileName) + " could not be read (" + BaseLoadError().message() +
         "): " + nothing);
    return false;
  }
  // A folder or a device at the name is no collection, not even an empty one.
  if (const std::string_view found = BaseNoRegularFile(); !found.empty()) {
    Fail(platform::FullPath(kBaseFileName) + " is no regular file but " + std::string(found) + ": " +
         nothing);
    return false;
  }
  return true;
}

// "N<TAB>name" for each slot line of the export's `text`: taken from the text itself, so that a
// name is listed exactly as the export writes it. Inside a block no line is "=== end" but its end
// (such a script line is escaped), so a block's lines are never taken for a slot line.
std::string SlotList(std::string_view text) {
  constexpr std::string_view kMark = "=== ", kEnd = "=== end";
  std::string list;
  bool inBlock = false;
  for (std::size_t at = text.find('\n') + 1; at > 0 && at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
    at = end + 1;
    if (inBlock) {
      inBlock = line != kEnd;
    } else if (line.rfind(kMark, 0) == 0) {
      // "=== N name", or "=== N" for a slot without a name.
      const std::string_view slot = line.substr(kMark.size());
      const std::size_t space = slot.find(' ');
      list.append(slot.substr(0, space)).append("\t");
      if (space != std::string_view::npos) list.append(slot.substr(space + 1));
      list.append("\n");
      inBlock = true;
    }
  }
  return list;
}

// Elsewhere than on Linux, Escape reaches the strip from every program: there is nothing to toggle.
#ifdef _WIN32
constexpr bool kToggleHere = false;
#else
constexpr bool kToggleHere = true;
#endif

// What is wrong with arguments no command takes, naming the one at fault.
std::string Misuse(const std::vector<std::string>& args) {
  const std::string& first = args[0];
  if (first == "--toggle" && args.size() == 1)
    return "--toggle is for the Linux program: here Escape works everywhere";
  const bool takesFile = first == "--export" || first == "--import";
  if (!takesFile && first != "--help" && first != "-h" && first != "--version" && first != "--toggle" &&
      first != "--list") {
    return (first.rfind('-', 0) == 0 ? "unknown option \"" : "unexpected argument \"") +
           platform::MessageText(first) + "\"";
  }
  if (takesFile && (args.size() < 2 || args[1].empty())) return first + " needs a FILE";
  return "unexpected argument \"" + platform::MessageText(args[takesFile ? 2 : 1]) + "\" after " + first;
}

// The lines a command says of a save of its own: where it is whole but the system did not confirm
// it on disk, and where nothing changed.
struct SaveWords {
  std::string unsynced;
  std::string notSaved;
};

// The exit code of a save to `named`, after its one line where it is not plainly saved.
int SaidSave(const platform::SaveResult& saved, const std::string& named, const SaveWords& words) {
  switch (saved.outcome) {
    case platform::SaveResult::kSaved: return 0;
    case platform::SaveResult::kSavedUnsynced: Fail(words.unsynced); return 0;
    case platform::SaveResult::kDamaged:
      Fail(named + " " + saved.Damage() + " (" + saved.Cause() + ")");
      return 1;
    case platform::SaveResult::kNotSaved: Fail(words.notSaved); return 1;
  }
  return 1;
}

}  // namespace

int ExportCollection(const std::string& target) {
  if (!LoadCollection("nothing exported")) return 1;
  const std::string text = forms::CollectionText(ScriptTable);
  if (target == "-") return Print(text) ? 0 : 1;
  // The text written over the base would leave the folder without its collection: whatever name
  // leads to the base (a link, another hard link, another case on Windows), it is one file.
  if (const std::optional<platform::FileId> base = platform::IdentifyFile(kBaseFileName);
      base && platform::IdentifyFile(target.c_str()) == base) {
    const std::string named = platform::FullPath(target), own = platform::FullPath(kBaseFileName);
    Fail(named + " is the collection's own file" + (named == own ? "" : ", " + own) + ": nothing exported");
    return 1;
  }
  // A file is named in full, so that the message says where it went.
  const std::string named = platform::FullPath(target);
  const platform::SaveResult written = platform::SaveFile(target.c_str(), text.data(), text.size());
  return SaidSave(written, named,
                  {"wrote " + named + ", but " + written.Cause() + " (a crash now may lose it)",
                   "could not write " + named + " (" + written.Cause() + ")"});
}

int ListCollection() {
  if (!LoadCollection("nothing listed")) return 1;
  return Print(SlotList(forms::CollectionText(ScriptTable))) ? 0 : 1;
}

int ImportCollection(const std::string& source) {
  const bool fromInput = source == "-";
  // A file is named in full, so that the message says where it was looked for.
  const std::string named = fromInput ? "standard input" : platform::FullPath(source);
  std::string text;
  if (const std::string why = ReadAll(source.c_str(), text); !why.empty()) {
    Fail("could not read " + named + " (" + why + "): nothing imported");
    return 1;
  }
  auto table = std::make_unique<TScriptTable>();
  if (const auto error = forms::ReadCollectionText(text, *table)) {
    Fail(named + ", line " + std::to_string(error->line) + ": " + error->what);
    return 1;
  }
  // Held until the save is done, so that a strip starting meanwhile loads the imported base.
  platform::FolderLock lock(".", platform::FolderLock::kExclusive);
  // Named in full: through the launcher the folder is the program's, not the one typed in.
  const std::string folder = platform::FullPath(".");
  if (lock.RefusedBy() == platform::FolderLock::kExclusiveHolder) {
    Fail((lock.Why().empty() ? "another import into " + folder + " is running" : lock.Why()) +
         ": nothing imported");
    return 1;
  }
  if (lock.Refused()) {
    Fail("a strip is running in " + folder +
         " and would overwrite the import at its next save: close it, then import");
    return 1;
  }
  // Without the lock a running strip could not be told, and would undo the import unseen.
  if (!lock.Held()) {
    Fail(folder + " cannot be locked against a strip (" + lock.Why() + "): nothing imported");
    return 1;
  }
  std::memset(&ScriptTable, 0, sizeof ScriptTable);
  const bool readable = LoadBase();  // the save's rule: a base that did not read whole is never overwritten
  ScriptTable = *table;
  const platform::SaveResult saved = WriteBase();
  const std::string base = platform::FullPath(kBaseFileName);
  return SaidSave(saved, base,
                  {"imported into " + base + ", but " + saved.Cause() + " (a crash now may lose the import)",
                   readable ? base + " could not be replaced (" + saved.Cause() + "): nothing imported"
                            : base + " could not be read (" + BaseLoadError().message() +
                                  "), so it is not overwritten: nothing imported"});
}

int ToggleStrip() {
  switch (platform::SendRequest(".", platform::StripRequest::Toggle)) {
    case platform::ToggleResult::Toggled: return 0;
    case platform::ToggleResult::NoStrip: {
      // No answer is not no strip: a strip that holds the folder's lock runs, stopped or busy, and
      // may still take the request when it wakes.
      platform::StripLock lock(".");
      const bool runs = lock.Take() == platform::StripLock::kRunning;
      Fail(runs ? "a strip of yours runs in " + platform::FullPath(".") + " and does not answer"
                : "no strip of yours runs in " + platform::FullPath("."));
      return 1;
    }
    case platform::ToggleResult::NoChannel: break;
  }
  Fail("no private folder for the toggle (.cache/favscripts in your home)");
  return 1;
}

std::optional<int> RunProgramCommand(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  if (kToggleHere && args.size() == 1 && args[0] == "--toggle") return ToggleStrip();
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return Print(kUsage) ? 0 : 1;
  if (args.size() == 1 && args[0] == "--version") return Print("favscripts " FAVSCRIPTS_VERSION "\n") ? 0 : 1;
  if (args.size() == 1 && args[0] == "--list") return ListCollection();
  if (args.size() == 2 && !args[1].empty() && args[0] == "--export") return ExportCollection(args[1]);
  if (args.size() == 2 && !args[1].empty() && args[0] == "--import") return ImportCollection(args[1]);
  Fail(Misuse(args));
  platform::WriteStandardError(kUsage);
  return 2;
}

std::optional<int> ShowRunningStrip(platform::StripLock& lock, const std::function<void()>& beforeSaying) {
  const auto say = [&](const std::string& line) {
    if (beforeSaying) beforeSaying();
    platform::WriteStandardError("favscripts: " + line + "\n");
  };
  // The strip that holds the lock may still be starting (its channel comes with its window), or
  // ending: asked again until it answers or lets the lock go.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    switch (lock.Take()) {
      case platform::StripLock::kTaken: return std::nullopt;
      case platform::StripLock::kNone:
        if (!lock.Why().empty())
          say("running without the strip's lock, a second strip here is not refused (" + lock.Why() + ")");
        return std::nullopt;
      case platform::StripLock::kRunning: break;
    }
    const bool shown =
        platform::SendRequest(".", platform::StripRequest::Show) == platform::ToggleResult::Toggled;
    if (shown || std::chrono::steady_clock::now() >= until) {
      const std::string folder = platform::FullPath(".");
      say(shown ? "a strip of yours runs in " + folder + " already, shown instead of another"
                : "a strip of yours runs in " + folder + " and does not answer");
      return shown ? 0 : 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace commandline
