#include "forms/Strip.h"

#include <mutex>
#include <optional>
#include <thread>

#include "forms/EscapeWatcher.h"
#include "forms/LaunchLine.h"
#include "forms/TableText.h"
#include "platform/file.h"
#include "platform/process.h"
#include "store/BaseFile.h"
#include "store/PathFile.h"
#include "store/ScriptTable.h"

namespace forms {

std::string ProgramPath;

std::vector<std::u16string> NameList() {
  std::vector<std::u16string> names;
  for (int k = 1; k <= kSlotCount; ++k) {
    if (!IsEmpty(ScriptTable[k].Name)) names.push_back(FieldText(ReadText(ScriptTable[k].Name)));
  }
  return names;
}

ScriptView::ScriptView(std::u16string_view boxText, std::u16string_view newline)
    : name_(FieldBytes(boxText)), newline_(newline) {
  std::size_t lines = 0;
  for (int k = 1; k <= kSlotCount; ++k) {
    if (ReadText(ScriptTable[k].Name) != name_) continue;
    for (int j = 1; j <= kLinesPerScript; ++j) {
      const std::size_t n = ReadText(ScriptTable[k].Lines[j]).size();
      size_ += n;
      lines += n > 0;
    }
  }
  if (lines > 1) size_ += (lines - 1) * newline_.size();
}

char16_t* ScriptView::Write(char16_t* out) const {
  char16_t* const begin = out;
  for (int k = 1; k <= kSlotCount && size_ > 0; ++k) {
    const TScriptRec& slot = ScriptTable[k];
    if (ReadText(slot.Name) != name_) continue;
    for (int j = 1; j <= kLinesPerScript; ++j) {
      if (IsEmpty(slot.Lines[j])) continue;
      if (out != begin) out += newline_.copy(out, newline_.size());
      out = ViewChars(ReadText(slot.Lines[j]), out);
    }
  }
  return out;
}

std::u16string ScriptView::Text() const {
  std::u16string text(size_, u'\0');
  text.resize(static_cast<std::size_t>(Write(text.data()) - text.data()));
  return text;
}

void ReadProgramPath() { ProgramPath = ReadPathFile(kPathFileName); }

namespace {

// The watcher's requests go to one strip at a time; the strip clears it under the lock the
// watcher's requests are made under, so none reaches a window that has gone.
std::mutex toggleMutex;
StripWindow* toggleTarget = nullptr;

void RequestToggle() {
  std::lock_guard<std::mutex> lock(toggleMutex);
  if (toggleTarget != nullptr) toggleTarget->QueueToggle();
}

}  // namespace

void StartStrip(StripWindow& window) {
  static std::once_flag watching;
  {
    std::lock_guard<std::mutex> lock(toggleMutex);
    toggleTarget = &window;
  }
  std::call_once(watching, [] { StartEscapeWatcher(RequestToggle); });
  ReadProgramPath();
  window.MakeTopmost();  // once, here; nothing undoes it
  LoadBase();
  window.FillNameList();
}

void StopStrip(StripWindow& window) {
  std::lock_guard<std::mutex> lock(toggleMutex);
  if (toggleTarget == &window) toggleTarget = nullptr;
}

void ShowResult(StripWindow& window, bool succeeded) {
  if (!succeeded) window.ShowStatus(kErrorStatus);
}

namespace {

bool WriteChoice(const std::string& chosen) {
  const std::string executable = platform::ExecutablePath();
  // Without our own folder, path.txt would land in the working directory.
  if (executable.empty()) return false;
  const std::string file = FolderWithSeparator(executable) + kPathFileName;
  return WritePathFile(file.c_str(), chosen);
}

RunResult Start(const std::string& line) {
  if (line.find_first_not_of(" \t") == std::string::npos) return RunResult::NothingToStart;
  const std::optional<Command> command = ParseLaunchLine(line);
  return command && platform::LaunchDetached(command->program, command->arguments, command->argumentText)
             ? RunResult::Started
             : RunResult::Failed;
}

}  // namespace

bool ChooseProgramPath(const std::string& chosen) {
  // "Run" starts what was just chosen, and a choice that could not be kept says so.
  ProgramPath = chosen;
  return WriteChoice(chosen);
}

bool ChooseProgramPath(std::u16string_view chosen) {
  return ChooseProgramPath(platform::SystemPathFromUtf16(chosen));
}

RunResult Run() { return Start(ProgramPath); }

struct Starter::Channel {
  std::mutex mutex;
  std::function<void()> failed;  // empty once the owner has gone
};

Starter::Starter(std::function<void()> failed) : channel_(std::make_shared<Channel>()) {
  channel_->failed = std::move(failed);
}

Starter::~Starter() {
  // Waits for a report being made; a worker still stuck reports to no one.
  std::lock_guard<std::mutex> lock(channel_->mutex);
  channel_->failed = nullptr;
}

namespace {

// `work` on a thread of its own, left to finish (or hang) by itself; `channel` hears of a failure.
template <class Channel, class Work>
void InBackground(std::shared_ptr<Channel> channel, Work work) {
  std::thread([channel = std::move(channel), work = std::move(work)] {
    if (work()) return;
    std::lock_guard<std::mutex> lock(channel->mutex);
    if (channel->failed) channel->failed();
  }).detach();
}

}  // namespace

void Starter::Run() {
  // The worker starts its own copy: the next choice may change ProgramPath meanwhile.
  InBackground(channel_, [line = ProgramPath] { return Start(line) != RunResult::Failed; });
}

void Starter::ChooseProgramPath(const std::string& chosen) {
  ProgramPath = chosen;
  InBackground(channel_, [chosen] { return WriteChoice(chosen); });
}

void Starter::ChooseProgramPath(std::u16string_view chosen) {
  ChooseProgramPath(platform::SystemPathFromUtf16(chosen));
}

}  // namespace forms
