#include "forms/ProgramPath.h"

#include <mutex>
#include <optional>
#include <thread>

#include "forms/LaunchLine.h"
#include "platform/file.h"
#include "platform/filename.h"
#include "platform/process.h"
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

bool WriteChoice(const std::string& chosen) {
  const std::string executable = platform::ExecutablePath();
  // Without our own folder, path.txt would land in the working directory.
  if (executable.empty()) return false;
  const std::string file = FolderWithSeparator(executable) + kPathFileName;
  return WritePathFile(file.c_str(), chosen);
}

// False when the line named something to start and it could not be started; a line of blanks
// starts nothing, and that is no failure.
bool Start(const std::string& line) {
  if (line.find_first_not_of(" \t") == std::string::npos) return true;
  const std::optional<Command> command = ParseLaunchLine(line);
  return command && platform::LaunchDetached(command->program, command->arguments, command->argumentText);
}

}  // namespace

struct Starter::Channel {
  std::mutex mutex;
  std::function<void()> failed;  // empty once the owner has gone
};

Starter::Starter(std::function<void()> failed, Execution execution)
    : channel_(std::make_shared<Channel>()), execution_(execution) {
  channel_->failed = std::move(failed);
}

Starter::~Starter() {
  // Waits for a report being made; a worker still stuck reports to no one.
  std::lock_guard<std::mutex> lock(channel_->mutex);
  channel_->failed = nullptr;
}

void Starter::Do(std::function<bool()> work) {
  const auto doAndReport = [channel = channel_, work = std::move(work)] {
    if (work()) return;
    std::lock_guard<std::mutex> lock(channel->mutex);
    if (channel->failed) channel->failed();
  };
  if (execution_ == Execution::Inline) return doAndReport();
  std::thread(doAndReport).detach();
}

void Starter::Run() {
  // The work starts its own copy: the next choice may change ProgramPath meanwhile.
  if (ProgramPathRefused) return Do([] { return false; });
  Do([line = ProgramPath] { return Start(line); });
}

void Starter::ChooseProgramPath(std::u16string_view chosen) {
  const std::string name = platform::SystemFileName(chosen);
  if (name.empty()) return Do([] { return false; });
  // "Run" starts what was just chosen, and a choice that could not be kept says so.
  ProgramPath = name;
  ProgramPathRefused = false;
  Do([name] { return WriteChoice(name); });
}

}  // namespace forms
