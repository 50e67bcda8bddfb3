#include "app/CommandLine.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "forms/CollectionText.h"
#include "platform/display.h"
#include "platform/file.h"
#include "platform/lock.h"
#include "store/BaseFile.h"
#include "store/ScriptTable.h"

namespace {

const char kUsage[] =
    "Usage: favscripts [--help | --version | --export FILE | --import FILE]\n"
    "Keeps your favourite scripts one pick away in a strip along the bottom of the screen.\n"
    "Your collection is file.base, in the folder it is started from.\n"
    "Escape, in any program, hides the strip and brings it back.\n"
    "  --export FILE  writes the collection as UTF-8 text to FILE (- for standard output)\n"
    "  --import FILE  replaces file.base with the collection the text in FILE (- for standard\n"
    "                 input) describes; refused while a strip runs in this folder\n";

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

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

int ExportCollection(const char* target) {
  std::memset(&ScriptTable, 0, sizeof ScriptTable);
  // A base that is there but does not read whole is not exported as if it were the collection.
  if (!LoadBase()) {
    Fail(std::string(kBaseFileName) + " could not be read: nothing exported");
    return 1;
  }
  const std::string text = forms::CollectionText(ScriptTable);
  if (std::strcmp(target, "-") == 0) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return 0;
  } else if (platform::ReplaceFileAtomically(target, text.data(), text.size())) {
    return 0;
  }
  Fail(std::string("could not write ") + (std::strcmp(target, "-") == 0 ? "standard output" : target));
  return 1;
}

int ImportCollection(const char* source) {
  const bool fromInput = std::strcmp(source, "-") == 0;
  std::string text;
  if (!ReadAll(source, text)) {
    Fail(std::string(text.size() > kMaxCollectionText ? "larger than any collection's text (64 MiB): "
                                                      : "could not read ") +
         (fromInput ? "standard input" : source) + ": nothing imported");
    return 1;
  }
  auto table = std::make_unique<TScriptTable>();
  if (const auto error = forms::ReadCollectionText(text, *table)) {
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

bool PlatformInstalled(const std::string& name) {
  const QString plugin = "/libq" + QString::fromStdString(name) + ".so";
  QStringList folders{qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH")};
  for (const QString& plugins : qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts) +
                                    QStringList{QLibraryInfo::path(QLibraryInfo::PluginsPath)})
    folders += plugins + "/platforms";
  for (const QString& folder : folders)
    if (!folder.isEmpty() && QFileInfo(folder + plugin).isFile()) return true;
  return false;
}

// What the toolkit runs on: the first entry of QT_QPA_PLATFORM ("name[:options]", several split
// by ';') whose platform is installed, for instance offscreen; otherwise X. Never Wayland, even
// where it is installed: the strip needs a topmost window and the global key state, which X has
// (Xwayland on a Wayland desktop) and Wayland does not.
std::string ToolkitPlatform() {
  const char* asked = std::getenv("QT_QPA_PLATFORM");
  std::string entries = asked != nullptr ? asked : "";
  for (std::size_t start = 0; start < entries.size();) {
    std::size_t end = entries.find(';', start);
    if (end == std::string::npos) end = entries.size();
    const std::string entry = entries.substr(start, end - start);
    const std::string name = entry.substr(0, entry.find(':'));
    if (!name.empty() && name.rfind("wayland", 0) != 0 && PlatformInstalled(name)) return entry;
    start = end + 1;
  }
  return "xcb";
}

bool OnX(const std::string& platform) { return platform.substr(0, platform.find(':')) == "xcb"; }

}  // namespace

std::optional<int> HandleCommandLine(int argc, char** argv) {
  if (argc > 1) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::puts("favscripts " FAVSCRIPTS_VERSION);
      return 0;
    }
    if (argc == 3 && *argv[2] != '\0' && std::strcmp(argv[1], "--export") == 0)
      return ExportCollection(argv[2]);
    if (argc == 3 && *argv[2] != '\0' && std::strcmp(argv[1], "--import") == 0)
      return ImportCollection(argv[2]);
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (OnX(ToolkitPlatform()) && (!Set("DISPLAY") || !platform::WindowSystemReachable())) {
    std::fputs("favscripts: needs an X display, and none answers (is DISPLAY set?)\n", stderr);
    return 1;
  }
  return std::nullopt;
}

std::vector<char*> ToolkitArguments(int argc, char** argv) {
  static char platformOption[] = "-platform";
  static std::string platform;
  platform = ToolkitPlatform();
  std::vector<char*> args(argv, argv + argc);
  // Given as an argument, which overrides QT_QPA_PLATFORM, rather than by changing the variable.
  args.push_back(platformOption);
  args.push_back(platform.data());
  args.push_back(nullptr);
  return args;
}
