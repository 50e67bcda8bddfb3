// What every window test shares: Qt's offscreen platform (no display needed, and no watcher
// thread polling a real keyboard), a private working folder with a fresh table, and failing on
// any Qt warning, so that a broken form binding cannot pass.
#pragma once

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "store/ScriptTable.h"

namespace uitest {

// Stores a slot: "name=line1|line2|..." (an empty part is an empty line).
inline void PutSlot(int k, const std::string& entry) {
  const std::size_t eq = entry.find('=');
  StoreText(ScriptTable[k].Name, entry.substr(0, eq));
  if (eq == std::string::npos) return;
  std::string rest = entry.substr(eq + 1);
  int j = 1;
  for (std::size_t start = 0;; ++j) {
    const std::size_t bar = rest.find('|', start);
    StoreText(ScriptTable[k].Lines[j], rest.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
}

// A fresh working folder for one test function; the table starts empty.
class WorkDir {
 public:
  WorkDir() : old_(QDir::currentPath()) {
    QDir::setCurrent(dir_.path());
    std::memset(&ScriptTable, 0, sizeof ScriptTable);
  }
  ~WorkDir() {
    QDir::setCurrent(old_);
    std::memset(&ScriptTable, 0, sizeof ScriptTable);
  }
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
  QString old_;
};

// The offscreen platform itself reports the window calls it cannot carry out ("This plugin does
// not support raise()"); those say nothing about the program. Every other warning fails.
inline void FailOnAnyWarning() {
  QTest::failOnWarning(QRegularExpression("^(?!This plugin does not support )"));
}

}  // namespace uitest

#define UI_TEST_MAIN(TestClass)                                                   \
  int main(int argc, char** argv) {                                               \
    qputenv("QT_QPA_PLATFORM", "offscreen");                                      \
    qunsetenv("DISPLAY");                                                         \
    QTemporaryDir runtime;                                                        \
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());                     \
    QApplication app(argc, argv);                                                 \
    app.setQuitOnLastWindowClosed(false);                                         \
    TestClass tc;                                                                 \
    return QTest::qExec(&tc, argc, argv);                                         \
  }
