#include "forms/ProgramCommands.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "forms/CollectionText.h"
#include "platform/file.h"
#include "platform/lock.h"
#include "store/BaseFile.h"
#include "store/ScriptTable.h"

namespace forms {
namespace {

const char kUsage[] =
    "Usage: favscripts [--help | --version | --export FILE | --import FILE]\n"
    "Keeps your favourite scripts one pick away in a strip along the bottom of the screen.\n"
    "Your collection is file.base, in the folder it is started from.\n"
    "Escape, in any program, hides the strip and brings it back.\n"
    "  --export FILE  writes the collection as UTF-8 text to FILE (- for standard output)\n"
    "  --import FILE  replaces file.base with the collection the text in FILE (- for standard\n"
    "                 input) describes; refused while a strip runs in this folder\n"
    "  --toggle       (Linux) hides or shows your strip running in this folder, as Escape does:\n"
    "                 for a key binding of a desktop where Escape does not reach the strip\n";

void Fail(const std::string& why) { std::fprintf(stderr, "favscripts: %s\n", why.c_str()); }

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Far more than the text of a full collection (300 x 101 fields of 128 characters, each at most
// three bytes of UTF-8, about 12 MB): anything larger is no collection, and is not read whole.
constexpr std::size_t kMaxCollectionText = std::size_t{64} << 20;

bool ReadAll(const char* source, std::string& text) {
  File owned(nullptr, std::fclose);
  std::FILE* in = stdin;
  if (std::strcmp(source, "-") != 0) {
    owned.reset(std::fopen(source, "rb"));
    if (!owned) return false;
    in = owned.get();
  }
  char buffer[1 << 16];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, in)) {
    text.append(buffer, n);
    if (text.size() > kMaxCollectionText) return false;
  }
  return std::ferror(in) == 0;
}

}  // namespace

int ExportCollection(const std::string& target) {
  std::memset(&ScriptTable, 0, sizeof ScriptTable);
  // A base that is there but does not read whole is not exported as if it were the collection.
  if (!LoadBase()) {
    Fail(std::string(kBaseFileName) + " could not be read: nothing exported");
    return 1;
  }
  const std::string text = CollectionText(ScriptTable);
  if (target == "-") {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return 0;
  } else if (platform::ReplaceFileAtomically(target.c_str(), text.data(), text.size())) {
    return 0;
  }
  Fail(std::string("could not write ") + (target == "-" ? "standard output" : target));
  return 1;
}

int ImportCollection(const std::string& source) {
  const bool fromInput = source == "-";
  std::string text;
  if (!ReadAll(source.c_str(), text)) {
    Fail(std::string(text.size() > kMaxCollectionText ? "larger than any collection's text (64 MiB): "
                                                      : "could not read ") +
         (fromInput ? "standard input" : source) + ": nothing imported");
    return 1;
  }
  auto table = std::make_unique<TScriptTable>();
  if (const auto error = ReadCollectionText(text, *table)) {
    Fail(std::string(fromInput ? "standard input" : source) + ", line " + std::to_string(error->line) + ": " +
         error->what);
    return 1;
  }
  // Held until the save is done, so that a strip starting meanwhile loads the imported base.
  platform::FolderLock lock(".", platform::FolderLock::kExclusive);
  if (lock.Refused()) {
    Fail(
        "a strip is running in this folder and would overwrite the import at its next save: "
        "close it, then import");
    return 1;
  }
  // Without the lock a running strip could not be told, and would undo the import unseen.
  if (!lock.Held()) {
    Fail("the folder cannot be locked (it must be readable, on a file system with locks): nothing imported");
    return 1;
  }
  std::memset(&ScriptTable, 0, sizeof ScriptTable);
  const bool readable = LoadBase();  // the save's rule: a base that did not read whole is never overwritten
  ScriptTable = *table;
  if (SaveBase()) return 0;
  if (!readable) {
    Fail(std::string(kBaseFileName) + " could not be read, so it is not overwritten: nothing imported");
  } else {
    Fail(std::string(kBaseFileName) +
         " could not be replaced (read-only, no regular file, or the folder "
         "is not writable): nothing imported");
  }
  return 1;
}

std::optional<int> RunProgramCommand(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::puts("favscripts " FAVSCRIPTS_VERSION);
    return 0;
  }
  if (args.size() == 2 && !args[1].empty() && args[0] == "--export") return ExportCollection(args[1]);
  if (args.size() == 2 && !args[1].empty() && args[0] == "--import") return ImportCollection(args[1]);
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace forms
