// The start-up and memory floor: the strip's widget set (menu bar, status bar, combo box, text
// view, button) with the same window settings, plus a hidden second window like the editor,
// built bare in code with no table, no files and no watcher. Ends after a few seconds unless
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
  auto* combo = new QComboBox(client);
  combo->setEditable(true);
  combo->setGeometry(16, 16, 145, 21);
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
