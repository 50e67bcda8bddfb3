#include "ui/Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/keystate.h"
#include "platform/process.h"
#include "store/BaseFile.h"
#include "store/PathFile.h"
#include "store/ScriptTable.h"
#include "ui/TableText.h"
#include "ui/Unit3.h"

TForm1* Form1 = nullptr;
std::string ProgramPath;

namespace {

constexpr int kClientHeight = 124;  // view and status bar; the menu bar comes on top
constexpr double kOpacity = 200.0 / 255.0;

// Where the Escape watcher sends its toggle requests. The strip clears it before it goes, under
// the lock the watcher posts under, so no request can reach a window that no longer exists.
std::mutex toggleMutex;
QObject* toggleTarget = nullptr;

void RequestToggle() {
  std::lock_guard<std::mutex> lock(toggleMutex);
  if (toggleTarget != nullptr) QMetaObject::invokeMethod(toggleTarget, "ToggleMainWindow", Qt::QueuedConnection);
}

// Polls the system-wide Escape key ten times a second for the life of the process, first poll at
// once. A press held across several polls toggles once. It never touches a widget itself.
void EscapeWatcher() {
  platform::EscapeKeyState escape;
  if (!escape.Available()) return;  // no window system to poll
  platform::PressDetector press;
  for (;;) {
    if (press.Poll(escape.IsDown())) RequestToggle();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void StartEscapeWatcher(QObject* target) {
  {
    std::lock_guard<std::mutex> lock(toggleMutex);
    toggleTarget = target;
  }
  std::thread(EscapeWatcher).detach();
}

void StopEscapeRequests(QObject* target) {
  std::lock_guard<std::mutex> lock(toggleMutex);
  if (toggleTarget == target) toggleTarget = nullptr;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  Form1 = this;
  setupUi(this);
  setWindowFlags(Qt::Tool);
  setWindowOpacity(kOpacity);
  setFixedHeight(MainMenu1->sizeHint().height() + kClientHeight);
  FormCreate();
}

TForm1::~TForm1() {
  StopEscapeRequests(this);
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate() {
  StartEscapeWatcher(this);
  ProgramPath = ReadPathFile(kPathFileName);
  // Topmost once, here; nothing undoes it.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  LoadBase();
  FillNameList();
}

void TForm1::FillNameList() {
  QStringList names;
  for (int k = 1; k <= kSlotCount; ++k) {
    if (!IsEmpty(ScriptTable[k].Name)) names << FromTable(ReadText(ScriptTable[k].Name));
  }
  ComboBox1->SetItems(names);
}

void TForm1::ComboBox1Change() {
  const std::string name = ToTable(ComboBox1->currentText());
  // Every slot of that name adds its non-empty lines, in slot order. The text (up to 30,000
  // lines) is sized first and decoded straight into place, and the view is filled in one go.
  qsizetype size = 0;
  for (int k = 1; k <= kSlotCount; ++k) {
    if (ReadText(ScriptTable[k].Name) != name) continue;
    for (int j = 1; j <= kLinesPerScript; ++j) size += ReadText(ScriptTable[k].Lines[j]).size() + 1;
  }
  QString text(size, Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  char16_t* const begin = out;
  for (int k = 1; k <= kSlotCount && size > 0; ++k) {
    const TScriptRec& slot = ScriptTable[k];
    if (ReadText(slot.Name) != name) continue;
    for (int j = 1; j <= kLinesPerScript; ++j) {
      if (IsEmpty(slot.Lines[j])) continue;
      if (out != begin) *out++ = u'\n';
      out = platform::FromCodePage(ReadText(slot.Lines[j]), out);
    }
  }
  text.truncate(out - begin);
  Memo1->setPlainText(text);
}

void TForm1::Button1Click() { platform::LaunchDetached(ProgramPath); }

QString TForm1::ExecuteOpenDialog1() {
  QFileDialog OpenDialog1(this);
  OpenDialog1.setFileMode(QFileDialog::ExistingFile);
#ifdef Q_OS_WIN
  OpenDialog1.setNameFilter(QStringLiteral("проги (*.exe)"));
#else
  // Executables here carry no extension: the same entry lists the files that may be run.
  OpenDialog1.setNameFilter(QStringLiteral("проги (*)"));
  OpenDialog1.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
#endif
  if (OpenDialog1.exec() != QDialog::Accepted || OpenDialog1.selectedFiles().isEmpty()) return {};
  return OpenDialog1.selectedFiles().constFirst();
}

void TForm1::N1Click() {
  const QString chosen = ExecuteOpenDialog1();
  if (chosen.isEmpty()) return;
  const std::string path = platform::SystemPathFromUtf16(QDir::toNativeSeparators(chosen).toStdU16String());
  const std::string file = FolderWithSeparator(platform::ExecutablePath()) + kPathFileName;
  // "Run" starts what was just chosen, and a choice that could not be kept says so.
  ProgramPath = path;
  if (!WritePathFile(file.c_str(), path)) StatusBar1->showMessage(QStringLiteral("ERROR!"));
}

void TForm1::N4Click() { Form3->show(); }

void TForm1::Exit1Click() { close(); }

void TForm1::ToggleMainWindow() { setVisible(!isVisible()); }

bool TForm1::event(QEvent* event) {
  // The status bar's one text is the program's own ("ERROR!"); menu hovering must not wipe it.
  if (event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(event);
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (windowHandle() != nullptr && dockScreen_ == nullptr) {
    connect(windowHandle(), &QWindow::screenChanged, this, &TForm1::FollowScreen);
    FollowScreen(windowHandle()->screen());
  }
  DockToBottom();
}

void TForm1::FollowScreen(QScreen* screen) {
  if (dockScreen_ != nullptr) disconnect(dockScreen_, nullptr, this, nullptr);
  dockScreen_ = screen;
  if (screen != nullptr) connect(screen, &QScreen::availableGeometryChanged, this, &TForm1::DockToBottom);
  DockToBottom();
}

void TForm1::DockToBottom() {
  if (dockScreen_ == nullptr) return;
  const QRect area = dockScreen_->availableGeometry();
  const int frameWidth = frameGeometry().width() - geometry().width();
  const int frameHeight = frameGeometry().height() - geometry().height();
  setFixedWidth(area.width() - frameWidth);
  move(area.left(), area.bottom() + 1 - height() - frameHeight);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The strip is the main window: closing it ends the program, whatever else is open.
  QMainWindow::closeEvent(event);
  if (event->isAccepted()) QCoreApplication::quit();
}
