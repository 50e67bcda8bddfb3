// The start-up and memory floor: the strip's widget set (menu bar, status bar, combo box, text
// view, button) with the same window settings, plus a hidden second window like the editor,
// built bare in code with no watcher. With "--collection" it also does the work no program of
// this kind can skip: it reads "file.base" into fresh memory and lists the 300 names, so that
// the program's ratio to it shows only what the program adds. Ends after a few seconds unless
// ended sooner.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t kRecord = 13029, kRecords = 300;

// The collection read whole into fresh memory, its names as the list holds them.
QStringList ReadNames() {
  static auto table = std::make_unique<unsigned char[]>(kRecord * kRecords);  // zeroed, untouched
  QStringList names;
  std::FILE* f = std::fopen("file.base", "rb");
  if (f == nullptr) return names;
  const std::size_t got = std::fread(table.get(), 1, kRecord * kRecords, f);
  std::fclose(f);
  for (std::size_t k = 0; k < got / kRecord; ++k) {
    const unsigned char* name = table.get() + k * kRecord;
    if (name[0] != 0)
      names << QString::fromLatin1(reinterpret_cast<const char*>(name + 1), name[0] > 128 ? 128 : name[0]);
  }
  return names;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QMainWindow strip;
  strip.setWindowTitle("bare strip");
  strip.setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  strip.setWindowOpacity(200.0 / 255.0);
  QMenu* file = strip.menuBar()->addMenu("File");
  file->addAction("one");
  file->addAction("two");
  file->addAction("Exit");
  auto* client = new QWidget;
  client->setFixedHeight(105);
  auto* memo = new QPlainTextEdit(client);
  memo->setGeometry(168, 0, 793, 105);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);  // as the strip's view has it
  auto* combo = new QComboBox(client);
  combo->setEditable(true);
  combo->setGeometry(16, 16, 145, 21);
  if (argc > 1 && std::strcmp(argv[1], "--collection") == 0) combo->addItems(ReadNames());
  auto* button = new QPushButton("Run", client);
  button->setGeometry(64, 56, 75, 25);
  strip.setCentralWidget(client);
  strip.statusBar()->setFixedHeight(19);

  QMainWindow editor;
  editor.setWindowFlags(Qt::Tool);
  editor.menuBar()->addMenu("File")->addAction("Close");
  auto* panel = new QWidget;
  new QLineEdit(panel);
  new QSpinBox(panel);
  new QPushButton("one", panel);
  new QPushButton("two", panel);
  new QPushButton("three", panel);
  editor.setCentralWidget(panel);
  new QPlainTextEdit(panel);

  strip.setGeometry(0, 0, 1280, strip.menuBar()->sizeHint().height() + 124);
  strip.show();
  QTimer::singleShot(10000, &app, &QCoreApplication::quit);
  return app.exec();
}
