// Creates the strip, then the hidden editor, and runs the event loop.
#include <QApplication>

#include "ui/qt/Unit1.h"
#include "ui/qt/Unit3.h"

int main(int argc, char* argv[]) {
  // The strip needs a topmost window and the global key state, which X has and Wayland does not.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "xcb");

  QApplication app(argc, argv);
  // Hiding windows never ends the program; closing the strip does (it quits itself).
  app.setQuitOnLastWindowClosed(false);

  TForm1 form1;
  TForm3 form3;
  form1.show();
  return app.exec();
}
