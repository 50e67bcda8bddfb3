// Creates the strip and runs the event loop; the editor is made when it is first opened.
#include <QApplication>
#include <cstdio>

#include "app/ProgramArguments.h"
#include "commandline/ProgramCommands.h"
#include "platform/lock.h"
#include "platform/toggle.h"
#include "ui/qt/Unit1.h"

int main(int argc, char* argv[]) {
  if (const std::optional<int> code = HandleProgramArguments(argc, argv)) return *code;
  // Held while the strip runs: a second start in this folder shows this strip instead.
  platform::StripLock stripLock(".");
  if (stripLock.Take() == platform::StripLock::kRunning) RequireAnsweringDisplay();
  if (const std::optional<int> code = commandline::ShowRunningStrip(stripLock)) return *code;
  // Held while the strip runs: an import here would be overwritten by the strip's next save.
  const platform::FolderLock folderLock(".", platform::FolderLock::kShared, [] {
    std::fputs("favscripts: waiting for an import into this folder to finish\n", stderr);
  });
  // The strip runs all the same: past an import that does not end (which the next save undoes),
  // or where there is no lock to take (imports here are refused then).
  if (folderLock.Refused())
    std::fprintf(stderr,
                 "favscripts: running without the folder's lock (%s): an import now would be undone\n",
                 folderLock.Why().c_str());
  else if (!folderLock.Held())
    std::fprintf(stderr, "favscripts: running without the folder's lock, imports are refused (%s)\n",
                 folderLock.Why().c_str());
  QuietenToolkitNotices();
  std::vector<char*> args = ToolkitArguments(argc, argv);
  int count = static_cast<int>(args.size()) - 1;
  QApplication app(count, args.data());
  ToolkitStarted();
  // Hiding windows never ends the program; closing the strip does (it quits itself).
  app.setQuitOnLastWindowClosed(false);

  TForm1 form1;
  form1.show();
  return app.exec();
}
