// What every window test shares: a platform (offscreen by default; xcb when run by on_x.sh on a
// private X server with a window manager), the tests' working folder with a fresh table, controls
// found by their object names, and failing on any Qt warning, so that a broken form binding
// cannot pass.
#pragma once

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "../support/Slots.h"
#include "../support/WorkFolder.h"
#include "store/ScriptTable.h"

namespace uitest {

using testslots::PutSlot;

// The tests' shared working folder with a fresh table, for one test function; its names in Qt's
// strings.
class WorkFolder : public testfiles::WorkFolder {
 public:
  QString path() const { return QFile::decodeName(testfiles::WorkFolder::path().c_str()); }
  QString file(const QString& name) const { return QDir(path()).filePath(name); }
};

// The control of that object name in a window; a test that names a missing one fails at once.
template <class T = QWidget>
T* Control(const QObject* window, const char* name) {
  T* control = window->findChild<T*>(QString::fromLatin1(name));
  if (control == nullptr) qFatal("no control %s", name);
  return control;
}

// A control's description as the accessibility tree gives it to a screen reader: its tooltip.
inline QString AccessibleDescription(QWidget* control) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
  return a != nullptr ? a->text(QAccessible::Description) : QString("<no accessible interface>");
}

// The window's hint, the status bar's tooltip.
inline const QString kHint =
    QStringLiteral("Здесь вы можете, установит путь вашей системы программирования ");

inline bool OnX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Shows a window and waits until it is on the screen and, on X, has the keyboard focus.
inline bool ShowActive(QWidget* w) {
  w->show();
  w->activateWindow();
  w->raise();
  return QTest::qWaitForWindowActive(w);
}

// The offscreen platform itself reports the window calls it cannot carry out ("This plugin does
// not support raise()"); those say nothing about the program. Every other warning fails.
inline void FailOnAnyWarning() {
  QTest::failOnWarning(QRegularExpression("^(?!This plugin does not support )"));
}

}  // namespace uitest

#define UI_TEST_MAIN(TestClass)                               \
  int main(int argc, char** argv) {                           \
    if (qgetenv("QT_QPA_PLATFORM") != "xcb") {                \
      qputenv("QT_QPA_PLATFORM", "offscreen");                \
      qunsetenv("DISPLAY");                                   \
    }                                                         \
    QTemporaryDir runtime;                                    \
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit()); \
    QApplication app(argc, argv);                             \
    app.setQuitOnLastWindowClosed(false);                     \
    TestClass tc;                                             \
    return QTest::qExec(&tc, argc, argv);                     \
  }
