#include "ui/qt/Unit1.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QWindow>

#include "forms/Strip.h"
#include "platform/filename.h"
#include "ui/qt/QtText.h"
#include "ui/qt/Unit3.h"
#include "ui/qt/WindowLook.h"
#include "ui_Unit1.h"

TForm1* Form1 = nullptr;

namespace {

constexpr int kClientHeight = 124;  // view and status bar; the menu bar comes on top
constexpr double kOpacity = 200.0 / 255.0;
constexpr qint64 kSettleMs = 2000;  // after a show, the window manager's placement is corrected

// "проги": folders, and the files that may be run.
class ProgramsOnly : public QSortFilterProxyModel {
 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    const auto* files = static_cast<const QFileSystemModel*>(sourceModel());
    const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
    return info.isDir() || info.isExecutable();
  }
};

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<Ui::TForm1>()) {
  Form1 = this;
  // A failed start or write is reported from a worker; "ERROR!" is shown on this thread.
  starter_ = std::make_unique<forms::Starter>([this] {
    QMetaObject::invokeMethod(
        this, [this] { forms::ShowResult(*this, false); }, Qt::QueuedConnection);
  });
  ui_->setupUi(this);
  ApplyWindowLook(this);
  setWindowFlags(Qt::Tool);
  setWindowOpacity(kOpacity);
  setFixedHeight(ui_->MainMenu1->sizeHint().height() + kClientHeight);
  FormCreate();
}

TForm1::~TForm1() {
  starter_.reset();  // no report reaches this window from now on
  forms::StopStrip(*this);
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate() { forms::StartStrip(*this); }

void TForm1::MakeTopmost() { setWindowFlag(Qt::WindowStaysOnTopHint, true); }

void TForm1::QueueToggle() {
  QMetaObject::invokeMethod(this, &TForm1::ToggleMainWindow, Qt::QueuedConnection);
}

void TForm1::FillNameList() { ui_->ComboBox1->SetItems(forms::NameList()); }

void TForm1::ShowStatus(std::u16string_view text) { ui_->StatusBar1->showMessage(Q(text)); }

void TForm1::ComboBox1Change() {
  // Up to 30,000 lines: sized first, decoded straight into place, shown in one go.
  const forms::ScriptView view(U(ui_->ComboBox1->currentText()), u"\n");
  QString text(static_cast<qsizetype>(view.Size()), Qt::Uninitialized);
  view.Write(reinterpret_cast<char16_t*>(text.data()));
  ui_->Memo1->setPlainText(text);
}

void TForm1::Button1Click() { starter_->Run(); }

QString TForm1::ExecuteOpenDialog1() {
  QFileDialog OpenDialog1(this);
  OpenDialog1.setFileMode(QFileDialog::ExistingFile);
  // Programs here carry no extension: the one entry lists the files that may be run.
  OpenDialog1.setOption(QFileDialog::DontUseNativeDialog);
  OpenDialog1.setNameFilter(QStringLiteral("проги (*)"));
  OpenDialog1.setProxyModel(new ProgramsOnly);
  if (OpenDialog1.exec() != QDialog::Accepted || OpenDialog1.selectedFiles().isEmpty()) return {};
  return OpenDialog1.selectedFiles().constFirst();
}

void TForm1::N1Click() {
  const QString chosen = ExecuteOpenDialog1();
  if (chosen.isEmpty()) return;
  const std::string name = platform::SystemFileName(U(chosen));
  if (name.empty()) return forms::ShowResult(*this, false);
  starter_->ChooseProgramPath(name);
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
  settling_.start();
  if (windowHandle() != nullptr && dockScreen_ == nullptr) {
    windowHandle()->installEventFilter(this);
    connect(windowHandle(), &QWindow::screenChanged, this, &TForm1::FollowScreen);
    FollowScreen(windowHandle()->screen());
  }
  DockToBottom();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // The window manager frames a shown window after the dock: on the first show its frame is not
  // known yet, and on a busy desktop it may put the window itself where its frame was to go.
  // For a moment after each show either is corrected; a drag by the caption is neither, and
  // leaves the strip where the user put it.
  if (watched == windowHandle() && (event->type() == QEvent::Expose || event->type() == QEvent::Move) &&
      windowHandle()->isExposed() && settling_.isValid() && !settling_.hasExpired(kSettleMs) &&
      MisplacedByFrame())
    DockToBottom();
  return QMainWindow::eventFilter(watched, event);
}

bool TForm1::MisplacedByFrame() const {
  if (dockScreen_ == nullptr) return false;
  const QMargins frame = windowHandle()->frameMargins();
  if (frame != dockedFrame_) return true;
  const QRect area = dockScreen_->availableGeometry();
  const QPoint frameTarget(area.left(), area.bottom() + 1 - height() - frame.top() - frame.bottom());
  return !frame.isNull() && geometry().topLeft() == frameTarget;
}

void TForm1::FollowScreen(QScreen* screen) {
  if (dockScreen_ != nullptr) disconnect(dockScreen_, nullptr, this, nullptr);
  dockScreen_ = screen;
  if (screen != nullptr) connect(screen, &QScreen::availableGeometryChanged, this, &TForm1::DockToBottom);
  DockToBottom();
}

void TForm1::DockToBottom() {
  if (dockScreen_ == nullptr || !isVisible()) return;
  const QRect area = dockScreen_->availableGeometry();
  dockedFrame_ = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  const int frameWidth = dockedFrame_.left() + dockedFrame_.right();
  const int frameHeight = dockedFrame_.top() + dockedFrame_.bottom();
  setFixedWidth(area.width() - frameWidth);
  move(area.left(), area.bottom() + 1 - height() - frameHeight);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The strip is the main window: closing it ends the program, whatever else is open.
  QMainWindow::closeEvent(event);
  if (event->isAccepted()) QCoreApplication::quit();
}
