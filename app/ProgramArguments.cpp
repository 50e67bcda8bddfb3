#include "app/ProgramArguments.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "commandline/ProgramCommands.h"
#include "platform/display.h"
#include "platform/messages.h"

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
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
    std::string entry = entries.substr(start, end - start);
    const std::string name = entry.substr(0, entry.find(':'));
    if (!name.empty() && name.rfind("wayland", 0) != 0 && PlatformInstalled(name)) return entry;
    start = end + 1;
  }
  return "xcb";
}

bool OnX(const std::string& platform) { return platform.substr(0, platform.find(':')) == "xcb"; }

// Said once, from whichever thread learns it first (the check's, the toolkit's notices, a second
// start), and the program ends there: the toolkit would abort, or wait for ever.
[[noreturn]] void DisplayDoesNotAnswer() {
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) {
    platform::WriteStandardError("favscripts: needs an X display, and the one DISPLAY names (\"" +
                                 platform::MessageText(std::getenv("DISPLAY")) + "\") does not answer\n");
    std::_Exit(1);
  }
  // Another thread is saying it: its end is the program's.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

std::optional<int> HandleProgramArguments(int argc, char** argv) {
  if (const std::optional<int> code =
          commandline::RunProgramCommand(std::vector<std::string>(argv + 1, argv + argc)))
    return code;
  if (OnX(ToolkitPlatform())) {
    // Named, so that a display that is gone (an ssh session's forwarding ended, a desktop logged
    // out) is told from none being set.
    if (!Set("DISPLAY")) {
      platform::WriteStandardError("favscripts: needs an X display, and DISPLAY is not set\n");
      return 1;
    }
    // Beside the locks and the toolkit's start rather than before them: the toolkit makes a
    // connection of its own meanwhile.
    platform::CheckWindowSystem(DisplayDoesNotAnswer);
  }
  return std::nullopt;
}

void QuietenToolkitNotices() {
  static QtMessageHandler next = nullptr;
  next = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // A start from su, sudo or ssh has no XDG_RUNTIME_DIR, and the program keeps nothing there.
    if (text.startsWith(u"QStandardPaths: XDG_RUNTIME_DIR not set")) return;
    // A display that refuses the toolkit is said in the program's own line, not the toolkit's.
    if (!platform::WindowSystemAnswered()) DisplayDoesNotAnswer();
    next(type, context, text);
  });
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

void RequireAnsweringDisplay() {
  if (!platform::WindowSystemAnswered()) DisplayDoesNotAnswer();
}

void ToolkitStarted() { platform::WindowSystemInUse(); }
