#include "forms/ProgramPath.h"

#include <mutex>
#include <optional>
#include <thread>

#include "forms/LaunchLine.h"
#include "platform/file.h"
#include "platform/filename.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/utf8.h"
#include "store/PathFile.h"

namespace forms {

std::string ProgramPath;
bool ProgramPathRefused = false;

void ReadProgramPath() {
  const std::optional<std::string> line = ReadPathFile(kPathFileName);
  ProgramPath = line.value_or(std::string());
  ProgramPathRefused = !line;
}

namespace {

// Why path.txt could not take the choice; empty when it did.
std::string WriteChoice(const std::string& chosen) {
  const std::string executable = platform::ExecutablePath();
  // Without our own folder, path.txt would land in the working directory.
  if (executable.empty())
    return std::string("could not write ") + kPathFileName + " (the program's own folder is unknown)";
  const std::string file = FolderWithSeparator(executable) + kPathFileName;
  const platform::SaveResult written = ReplacePathFile(file.c_str(), chosen);
  if (written.Landed()) return {};
  return "could not write " + platform::FullPath(file) + " (" + written.Cause() + ")";
}

// Why the line named something to start and it could not be started; empty when it started, and
// for a line of blanks, which starts nothing and is no failure.
std::string Start(const std::string& line) {
  if (line.find_first_not_of(" \t") == std::string::npos) return {};
  const std::optional<Command> command = ParseLaunchLine(line);
  if (!command) {
    const std::string refused = ProgramOthersMayHavePut(line);
    if (!refused.empty())
      return "could not start " + platform::MessageText(line) + " (" + platform::MessageText(refused) +
             " could have been put there by another user)";
    return "could not start " + platform::MessageText(line) + " (no program of that name)";
  }
  std::error_code why;
  if (platform::LaunchDetached(command->program, command->arguments, command->argumentText, why)) return {};
  return "could not start " + platform::MessageText(command->program) + " (" + why.message() + ")";
}

}  // namespace

struct Starter::Channel {
  std::mutex mutex;
  std::function<void(const std::string&)> failed;  // empty once the owner has gone
};

Starter::Starter(std::function<void()> failed, Execution execution)
    : Starter(failed ? std::function<void(const std::string&)>(
                           [failed = std::move(failed)](const std::string&) { failed(); })
                     : nullptr,
              execution) {}

Starter::Starter(std::function<void(const std::string&)> failed, Execution execution)
    : channel_(std::make_shared<Channel>()), execution_(execution) {
  channel_->failed = std::move(failed);
}

Starter::~Starter() {
  // Waits for a report being made; a worker still stuck reports to no one.
  std::lock_guard<std::mutex> lock(channel_->mutex);
  channel_->failed = nullptr;
}

void Starter::Do(std::function<std::string()> work) {
  const auto doAndReport = [channel = channel_, work = std::move(work)] {
    const std::string cause = work();
    if (cause.empty()) return;
    std::lock_guard<std::mutex> lock(channel->mutex);
    if (channel->failed) channel->failed(cause);
  };
  if (execution_ == Execution::Inline) return doAndReport();
  std::thread(doAndReport).detach();
}

void Starter::Run() {
  // The work starts its own copy: the next choice may change ProgramPath meanwhile.
  if (ProgramPathRefused)
    return Do([] {
      return platform::FullPath(kPathFileName) +
             " is not run: someone but you and root may have written it or put it there";
    });
  Do([line = ProgramPath] { return Start(line); });
}

void Starter::ChooseProgramPath(std::u16string_view chosen) {
  const std::string name = platform::SystemFileName(chosen);
  if (name.empty()) {
    std::string shown;
    platform::AppendUtf8(shown, chosen);
    return Do([shown] {
      return "could not take " + shown + " (no file name of this system: path.txt not written)";
    });
  }
  // "Run" starts what was just chosen, and a choice that could not be kept says so.
  ProgramPath = name;
  ProgramPathRefused = false;
  Do([name] { return WriteChoice(name); });
}

}  // namespace forms
