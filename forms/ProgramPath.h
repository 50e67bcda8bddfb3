// The programming system's path, whatever draws the strip: read from "path.txt" at start-up,
// started by "Run", chosen anew by "Путь проги".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace forms {

// The executable "Run" starts, as the system names files; set at start-up from "path.txt".
extern std::string ProgramPath;
// Set at start-up when "path.txt" was refused, as someone but this user and root may have
// written it or put it there (store/PathFile.h): ProgramPath is empty, and "Run" fails until a
// program is chosen.
extern bool ProgramPathRefused;

// Start-up: ProgramPath from "path.txt" in the working directory (an empty one is created when
// there is none), or ProgramPathRefused.
void ReadProgramPath();

// "Run" and "Путь проги" off the window's thread: a file system that stops answering (the
// program's folder on a hung network mount) holds a worker, never the windows. Each front-end
// owns one; `failed` runs on a worker's thread after a failure, for the front-end to post
// kErrorStatus to its own thread, and never once the owner has gone.
class Starter {
 public:
  // Where the work is done: each job on a thread of its own, left to finish (or hang) by itself;
  // or Inline, before the call returns, on the calling thread (`failed` too): for tests.
  enum class Execution { Worker, Inline };

  explicit Starter(std::function<void()> failed, Execution execution = Execution::Worker);
  // The same, `failed` told why (UTF-8, as the command line words a message): "could not start
  // /opt/ide/bin/ide (Permission denied)", "could not write /opt/fav/path.txt (…)".
  explicit Starter(std::function<void(const std::string& cause)> failed,
                   Execution execution = Execution::Worker);
  ~Starter();
  Starter(const Starter&) = delete;
  Starter& operator=(const Starter&) = delete;

  // "Run": starts the command line in ProgramPath as it is now (see forms/LaunchLine.h). An
  // empty one starts nothing and is no failure; a refused path.txt is one.
  void Run();
  // "Путь проги": the file the dialog chose (its full path, as the dialog shows it) is ProgramPath
  // at once, under the name the system knows it by (platform/filename.h), and "Run" starts it from
  // now on; the work writes it into "path.txt" in the program's own folder. It fails, keeping the
  // old choice, when the text stands for no one file, and fails when path.txt could not be written
  // or the program's folder is unknown.
  void ChooseProgramPath(std::u16string_view chosen);

 private:
  struct Channel;
  std::shared_ptr<Channel> channel_;
  Execution execution_;

  // `work` (an empty cause: it went well) done as `execution_` says; a failure is reported to
  // `failed`.
  void Do(std::function<std::string()> work);
};

}  // namespace forms
