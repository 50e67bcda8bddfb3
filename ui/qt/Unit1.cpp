#include "ui/qt/Unit1.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTextBlock>
#include <QTimer>
#include <QWindow>

#include "forms/Strip.h"
#include "platform/desktop.h"
#include "ui/qt/QtText.h"
#include "ui/qt/Unit3.h"
#include "ui/qt/WindowLook.h"
#include "ui_Unit1.h"

TForm1* Form1 = nullptr;

namespace {

bool OnX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

constexpr int kClientHeight = 124;  // view and status bar; the menu bar comes on top
constexpr int kAlpha = 200;         // of 255
constexpr qint64 kSettleMs = 2000;  // after a show, the window manager's placement is corrected
constexpr int kMaxRedocks = 5;
constexpr int kRecheckMs = 500;  // per show: a manager that places windows itself is not fought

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
  // A failed start or write is reported from a worker; "ERROR!" and why are shown on this thread.
  starter_ = std::make_unique<forms::Starter>([this](const std::string& cause) {
    QMetaObject::invokeMethod(
        this, [this, cause] { forms::ShowFailure(*this, cause); }, Qt::QueuedConnection);
  });
  ui_->setupUi(this);
  // From the name box, the view or the button alike; the box's and the view's own keys (Ctrl+C of
  // a selection among them) take no Ctrl+Shift+C.
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this), &QShortcut::activated, this,
          &TForm1::CopyView);
  ApplyWindowLook(this);
  setWindowFlags(Qt::Tool);
  setWindowOpacity(kAlpha / 255.0);
  setFixedHeight(ui_->MainMenu1->sizeHint().height() + kClientHeight);
  FormCreate();
  toggleChannel_ = std::make_unique<platform::ToggleChannel>(".", [this](platform::StripRequest request) {
    if (request == platform::StripRequest::Toggle) return QueueToggle();
    QMetaObject::invokeMethod(this, &TForm1::ShowMainWindow, Qt::QueuedConnection);
  });
}

TForm1::~TForm1() {
  toggleChannel_.reset();  // no request reaches this window from now on
  starter_.reset();        // nor any report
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

void TForm1::ShowHint(std::u16string_view text) { ui_->StatusBar1->setToolTip(Q(text)); }

void TForm1::PutOnClipboard(std::u16string_view text) {
  QGuiApplication::clipboard()->setText(Q(text), QClipboard::Clipboard);
}

void TForm1::CopyView() {
  // Block by block, as the view holds its lines (its plain text would turn no-break spaces into
  // spaces).
  std::vector<QString> texts;
  for (QTextBlock b = ui_->Memo1->document()->begin(); b.isValid(); b = b.next()) texts.push_back(b.text());
  std::vector<std::u16string_view> lines(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) lines[i] = U(texts[i]);
  forms::CopyShownLines(*this, lines, u"\n");
}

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
  if (!chosen.isEmpty()) starter_->ChooseProgramPath(U(chosen));
}

void TForm1::N4Click() {
  // Also when it is open already, perhaps under other windows: to the front, with the keyboard.
  Form3->show();
  Form3->raise();
  Form3->activateWindow();
}

void TForm1::Exit1Click() { close(); }

void TForm1::ToggleMainWindow() {
  if (isVisible()) return hide();
  // Shown again as a normal window, even if the user minimised it before it was hidden.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
}

void TForm1::ShowMainWindow() {
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

bool TForm1::event(QEvent* event) {
  // The status bar's one text is the program's own ("ERROR!"); menu hovering must not wipe it.
  if (event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(event);
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  settling_.start();
  redocks_ = 0;
  mappedSinceShow_ = false;
  if (windowHandle() != nullptr && dockScreen_ == nullptr) {
    // From here on the strip is kept above others on every show, as the window server reports it.
    if (OnX()) aboveKeeper_ = std::make_unique<platform::AboveKeeper>(static_cast<std::uint32_t>(winId()));
    windowHandle()->installEventFilter(this);
    connect(windowHandle(), &QWindow::screenChanged, this, &TForm1::FollowScreen);
    FollowScreen(windowHandle()->screen());
  }
  DockToBottom();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && (event->type() == QEvent::Expose || event->type() == QEvent::Move) &&
      windowHandle()->isExposed()) {
    if (!mappedSinceShow_) {
      mappedSinceShow_ = true;
      // A compositor may ignore a translucency set before the map, or read it off a frame the
      // window manager makes only later: it is said again while the show settles.
      ReassertOpacity();
      for (int ms = kRecheckMs; ms <= kSettleMs; ms += kRecheckMs)
        QTimer::singleShot(ms, this, [this] {
          if (!isVisible()) return;
          ReassertOpacity();
          // i3 may move the window by its border before the strip can compare (no event then).
          if (redocks_ < kMaxRedocks && MisplacedByManager()) {
            ++redocks_;
            DockToBottom();
          }
        });
    }
    // The window manager frames a shown window after the dock (its frame is not known before the
    // first show), and some put a window shown again off by its frame: for a moment after each
    // show the strip goes back where it belongs. A drag by the caption is left alone.
    if (settling_.isValid() && !settling_.hasExpired(kSettleMs) && redocks_ < kMaxRedocks &&
        MisplacedByManager()) {
      ++redocks_;
      DockToBottom();
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::ReassertOpacity() {
  if (!OnX()) return;
  platform::SetOpacity(static_cast<std::uint32_t>(winId()), kAlpha);
}

void TForm1::FollowScreen(QScreen* screen) {
  if (dockScreen_ != nullptr) disconnect(dockScreen_, nullptr, this, nullptr);
  dockScreen_ = screen;
  if (screen != nullptr) connect(screen, &QScreen::availableGeometryChanged, this, &TForm1::DockToBottom);
  DockToBottom();
}

QMargins TForm1::AnnouncedFrame() const {
  // On X only the frame the manager announces: the windows it is built of need not be one frame.
  if (!OnX()) return windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  const platform::FrameExtents f =
      platform::Frame(static_cast<std::uint32_t>(winId())).value_or(platform::FrameExtents{});
  return QMargins(f.left, f.top, f.right, f.bottom);
}

QRect TForm1::DockedGeometry(const QMargins& frame) const {
  QRect area = dockScreen_->availableGeometry();
  // Where the window manager publishes no work area (i3), the other windows' struts say it.
  if (OnX())
    if (const std::optional<platform::ScreenRect> published =
            platform::WorkArea(static_cast<std::uint32_t>(winId())))
      area = QRect(published->left, published->top, published->width, published->height);
  const int width = area.width() - frame.left() - frame.right();
  return QRect(area.left() + frame.left(), area.bottom() + 1 - height() - frame.bottom(), width, height());
}

bool TForm1::MisplacedByManager() const {
  if (dockScreen_ == nullptr) return false;
  const QMargins frame = AnnouncedFrame();
  if (frame != dockedFrame_) return true;  // framed after the dock
  // Put off the dock by the size of its frame: the frame placed where the window was to go, or
  // the window where its frame was. Anywhere else is the user's drag, and stays.
  const QPoint off = geometry().topLeft() - dockedAt_;
  const QMargins drawn = windowHandle()->frameMargins();
  for (const QPoint& by : {QPoint(frame.left(), frame.top()), QPoint(drawn.left(), drawn.top())})
    if (!by.isNull() && (off == by || off == -by)) return true;
  return false;
}

void TForm1::DockToBottom() {
  if (dockScreen_ == nullptr || !isVisible()) return;
  dockedFrame_ = AnnouncedFrame();
  const QRect docked = DockedGeometry(dockedFrame_);
  dockedAt_ = docked.topLeft();
  setFixedWidth(docked.width());
  // The window's own place, frame left out: the frame goes around it, whatever the gravity.
  setGeometry(docked);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The strip is the main window: closing it ends the program, whatever else is open.
  QMainWindow::closeEvent(event);
  if (event->isAccepted()) QCoreApplication::quit();
}
