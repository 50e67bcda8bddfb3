#include "ui/qt/Unit1.h"

#include <QtGui/qguiapplication_platform.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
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
#include <algorithm>
#include <chrono>
#include <functional>

#include "forms/Strip.h"
#include "platform/desktop.h"
#include "store/BaseFile.h"
#include "ui/qt/QtText.h"
#include "ui/qt/ScreenPixels.h"
#include "ui/qt/Unit3.h"
#include "ui/qt/WindowLook.h"
#include "ui_Unit1.h"

TForm1* Form1 = nullptr;

namespace {

bool OnX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

constexpr int kClientWidth = 966;   // as designed; the strip's width follows the work area
constexpr int kClientHeight = 124;  // view and status bar; the menu bar comes on top
constexpr int kAlpha = 200;         // of 255
constexpr qint64 kSettleMs = 2000;  // after a show, the window manager's placement is corrected
constexpr int kMaxRedocks = 5;
constexpr int kRecheckMs = 500;        // per show: a manager that places windows itself is not fought
const QSize kDialogFrameRoom(16, 48);  // a window manager's frame, in the toolkit's pixels

// Hands every event the toolkit reads from the X server to the desktop calls made on its
// connection (the strip's "above" and translucency are kept from them).
class DesktopEvents : public QAbstractNativeEventFilter {
 public:
  explicit DesktopEvents(std::function<void(void*)> handle) : handle_(std::move(handle)) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type == "xcb_generic_event_t") handle_(message);
    return false;
  }

 private:
  std::function<void(void*)> handle_;
};

// "проги": folders, and the files that may be run.
class ProgramsOnly : public QSortFilterProxyModel {
 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    const auto* files = static_cast<const QFileSystemModel*>(sourceModel());
    const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
    return info.isDir() || info.isExecutable();
  }
};

// Keeps a control of fixed place and width within its parent: where the parent is narrower than
// designed (the strip across a scaled screen), the control ends as far in from the parent's right
// edge as designed, its scroll bar in sight, rather than under the edge.
class WithinParentWidth : public QObject {
 public:
  // `designedWidth`: the parent's width the control was laid out in.
  WithinParentWidth(QWidget* control, int designedWidth)
      : QObject(control),
        control_(control),
        width_(control->width()),
        margin_(designedWidth - control->geometry().right() - 1) {
    control->parentWidget()->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == control_->parentWidget() && event->type() == QEvent::Resize)
      control_->resize(std::clamp(control_->parentWidget()->width() - margin_ - control_->x(), 0, width_),
                       control_->height());
    return false;
  }

 private:
  QWidget* control_;
  int width_;   // as designed
  int margin_;  // to the parent's right edge, as designed
};

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<Ui::TForm1>()) {
  Form1 = this;
  // A failed start or write is reported from a worker; "ERROR!" and why are shown on this thread.
  starter_ = std::make_unique<forms::Starter>([this](const std::string& cause) {
    QMetaObject::invokeMethod(
        this, [this, cause] { forms::ShowFailure(*this, cause); }, Qt::QueuedConnection);
  });
  ApplyWindowLook(this);
  // Read while the controls are made, after the toggle channel is made there (FormCreate waits
  // for both). Not sooner: beside the toolkit's start or the font's loading the read slowed them
  // by more than it took.
  StartLoadingBase([this] { MakeToggleChannel(); });
  // Made in the window's font: a text control lays out its empty document in the program's font
  // as it is made, which would load the desktop's default face (0.2 ms, 0.3 MiB) for nothing.
  // Menus, dialogs and message boxes, windows of their own, keep the desktop's font.
  const QFont desktopFont = QApplication::font();
  QApplication::setFont(font());
  ui_->setupUi(this);
  QApplication::setFont(desktopFont);
  new WithinParentWidth(ui_->Memo1, kClientWidth);
  // From the name box, the view or the button alike; the box's and the view's own keys (Ctrl+C of
  // a selection among them) take no Ctrl+Shift+C.
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this), &QShortcut::activated, this,
          &TForm1::CopyView);
  PutMenuShortcutsFirst(this);
  setWindowFlags(Qt::Tool);
  setWindowOpacity(kAlpha / 255.0);
  setFixedHeight(ui_->MainMenu1->sizeHint().height() + kClientHeight);
  FormCreate();
}

void TForm1::MakeToggleChannel() {
  toggleChannel_ = std::make_unique<platform::ToggleChannel>(".", [this](platform::StripRequest request) {
    if (request == platform::StripRequest::Toggle) return QueueToggle();
    QMetaObject::invokeMethod(this, &TForm1::ShowMainWindow, Qt::QueuedConnection);
  });
}

TForm1::~TForm1() {
  toggleChannel_.reset();  // no request reaches this window from now on
  starter_.reset();        // nor any report
  editor_.reset();         // its menu saves through this window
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

std::optional<QRect> TForm1::DockedFrame() const {
  if (!isVisible() || dockedSize_.isEmpty()) return std::nullopt;
  return QRect(dockedAt_ - QPoint(dockedFrame_.left(), dockedFrame_.top()),
               dockedSize_.grownBy(dockedFrame_));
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
  // The toolkit's size for it can be larger than a small screen at a large scale: kept within the
  // strip's monitor, with room for a frame.
  if (const QScreen* monitor = screen())
    OpenDialog1.resize(OpenDialog1.sizeHint()
                           .boundedTo(monitor->availableGeometry().size() - kDialogFrameRoom)
                           .expandedTo(OpenDialog1.minimumSizeHint()));
  if (OpenDialog1.exec() != QDialog::Accepted || OpenDialog1.selectedFiles().isEmpty()) return {};
  return OpenDialog1.selectedFiles().constFirst();
}

void TForm1::N1Click() {
  const QString chosen = ExecuteOpenDialog1();
  if (!chosen.isEmpty()) starter_->ChooseProgramPath(U(chosen));
}

void TForm1::N4Click() {
  if (Form3 == nullptr) editor_ = std::make_unique<TForm3>();
  // Also when it is open already, perhaps under other windows: to the front, with the keyboard.
  Form3->show();
  Form3->raise();
  Form3->activateWindow();
}

void TForm1::Exit1Click() { close(); }

void TForm1::ToggleMainWindow() {
  if (isVisible()) return hide();
  // Shown again as a normal window, even if the user minimised it before it was hidden. A show
  // asks for no keyboard: a manager that refused the focus would flag the strip as wanting it.
  // (Un-minimising maps the window at once, before the show.)
  if (desktop_ != nullptr) desktop_->MapWithoutFocus(static_cast<std::uint32_t>(winId()));
  setWindowState(windowState() & ~Qt::WindowMinimized);
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  // The toolkit reads it from its window, where the attribute is copied only when it is made.
  if (windowHandle() != nullptr) windowHandle()->setProperty("_q_showWithoutActivating", true);
  show();
  if (windowHandle() != nullptr) windowHandle()->setProperty("_q_showWithoutActivating", QVariant());
  setAttribute(Qt::WA_ShowWithoutActivating, false);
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
  if (windowHandle() != nullptr && desktopTimer_ == nullptr) {
    desktopTimer_ = new QTimer(this);
    desktopTimer_->setSingleShot(true);
    connect(desktopTimer_, &QTimer::timeout, this, &TForm1::DesktopTick);
    if (OnX()) OpenDesktop();
    windowHandle()->installEventFilter(this);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen* screen) {
      FollowScreen(screen);
      DockAsMonitorsChange();
    });
  }
  // The primary monitor, as it is now: monitors may have come, gone or changed while hidden.
  FollowScreen(QGuiApplication::primaryScreen());
}

void TForm1::OpenDesktop() {
  auto* x = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x == nullptr || x->connection() == nullptr) return;
  // The toolkit's own connection: the program opens none for the window's place and look.
  desktop_ = std::make_unique<platform::Desktop>(x->connection(), static_cast<std::uint32_t>(winId()));
  desktopEvents_ = std::make_unique<DesktopEvents>([this](void* event) {
    desktop_->Handle(event);
    DesktopTick();
  });
  qApp->installNativeEventFilter(desktopEvents_.get());
  // From here on the strip is kept above others on every show, as the window server reports it.
  aboveKeeper_ = std::make_unique<platform::AboveKeeper>(*desktop_, static_cast<std::uint32_t>(winId()));
}

void TForm1::DesktopTick() {
  if (desktop_ == nullptr) return;
  desktop_->Tick();
  if (const auto due = desktop_->Due()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
    desktopTimer_->start(static_cast<int>(std::max<long long>(0, left.count())));
  } else {
    desktopTimer_->stop();
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && (event->type() == QEvent::Expose || event->type() == QEvent::Move) &&
      windowHandle()->isExposed()) {
    if (!mappedSinceShow_) {
      mappedSinceShow_ = true;
      RedockWhereMapped();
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

void TForm1::RedockWhereMapped() {
  // Where the manager maps the strip is its own choice, not the user's: one that keeps an old
  // layout of the monitors (xfwm4, once they changed) maps it elsewhere than it was asked.
  if (redocks_ < kMaxRedocks && dockScreen_ != nullptr && NativePlace() != QRect(dockedAt_, dockedSize_)) {
    ++redocks_;
    DockToBottom();
  }
}

void TForm1::ReassertOpacity() {
  if (desktop_ != nullptr) desktop_->SetOpacity(static_cast<std::uint32_t>(winId()), kAlpha);
}

void TForm1::FollowScreen(QScreen* screen) {
  if (dockScreen_ != nullptr) disconnect(dockScreen_, nullptr, this, nullptr);
  dockScreen_ = screen;
  if (screen != nullptr) {
    connect(screen, &QScreen::availableGeometryChanged, this, &TForm1::DockAsMonitorsChange);
    connect(screen, &QScreen::geometryChanged, this, &TForm1::DockAsMonitorsChange);
  }
  DockToBottom();
}

void TForm1::DockAsMonitorsChange() {
  DockToBottom();
  // A panel follows the monitors a moment later (i3 makes its bar anew on the new primary one),
  // and tells nobody: the dock is looked at again while they settle. Where it is right already,
  // that asks nothing.
  for (int ms = kRecheckMs; ms <= kSettleMs; ms += kRecheckMs)
    QTimer::singleShot(ms, this, &TForm1::DockToBottom);
}

QMargins TForm1::AnnouncedFrame() const {
  // On X, in device pixels, only the frame the manager announces or the one window it put the
  // strip into: the windows a frame is built of need not be one frame.
  if (desktop_ == nullptr)
    return windowHandle() != nullptr ? ScreenPixels(*dockScreen_).Native(windowHandle()->frameMargins())
                                     : QMargins();
  const platform::FrameExtents f =
      desktop_->Frame(static_cast<std::uint32_t>(winId())).value_or(platform::FrameExtents{});
  return QMargins(f.left, f.top, f.right, f.bottom);
}

TForm1::DockView TForm1::LookAtDesktop() const {
  const ScreenPixels pixels(*dockScreen_);
  DockView view{QMargins(), pixels.Native(dockScreen_->availableGeometry()), pixels.Native(geometry())};
  if (desktop_ == nullptr) {
    view.frame = AnnouncedFrame();
    return view;
  }
  const QRect approx = pixels.Screen();
  // On X the four questions go out together, and the frame is only the one the manager announces
  // or the window it put the strip into (see AnnouncedFrame).
  const platform::Desktop::View x =
      desktop_->Look(static_cast<std::uint32_t>(winId()),
                     platform::ScreenRect{approx.left(), approx.top(), approx.width(), approx.height()});
  const platform::FrameExtents f = x.frame.value_or(platform::FrameExtents{});
  view.frame = QMargins(f.left, f.top, f.right, f.bottom);
  // Where the window manager publishes no work area (i3), the other windows' struts said it, on
  // the monitor as the server has it: the toolkit's size of it is rounded to its pixels (1280 at 3
  // comes back as 1281).
  if (x.workArea) view.area = QRect(x.workArea->left, x.workArea->top, x.workArea->width, x.workArea->height);
  if (x.placed) view.placed = QRect(x.placed->left, x.placed->top, x.placed->width, x.placed->height);
  return view;
}

QRect TForm1::DockedPlace(const DockView& view) const {
  // The designed height, whatever the manager made of it meanwhile.
  const int height = ScreenPixels(*dockScreen_).Native(minimumHeight());
  const QRect& area = view.area;
  const QMargins& frame = view.frame;
  return QRect(area.left() + frame.left(), area.bottom() + 1 - frame.bottom() - height,
               area.width() - frame.left() - frame.right(), height);
}

QRect TForm1::NativePlace() const {
  if (desktop_ != nullptr)
    if (const std::optional<platform::ScreenRect> placed =
            desktop_->Placed(static_cast<std::uint32_t>(winId())))
      return QRect(placed->left, placed->top, placed->width, placed->height);
  return ScreenPixels(*dockScreen_).Native(geometry());
}

bool TForm1::MisplacedByManager() const {
  if (dockScreen_ == nullptr) return false;
  const QMargins frame = AnnouncedFrame();
  if (frame != dockedFrame_) return true;  // framed after the dock
  // Sized again by the toolkit's own size hints, which a show writes anew: at a scale that does
  // not divide the monitor they miss it by a pixel or two, and some managers keep to them.
  if (NativePlace().size() != dockedSize_) return true;
  // Put off the dock by the size of its frame: the frame placed where the window was to go, or
  // the window where its frame was. Anywhere else is the user's drag, and stays.
  const QPoint off = NativePlace().topLeft() - dockedAt_;
  const QMargins drawn = ScreenPixels(*dockScreen_).Native(windowHandle()->frameMargins());
  for (const QPoint& by : {QPoint(frame.left(), frame.top()), QPoint(drawn.left(), drawn.top())})
    if (!by.isNull() && (off == by || off == -by)) return true;
  return false;
}

void TForm1::DockToBottom() {
  if (dockScreen_ == nullptr || !isVisible()) return;
  const DockView view = LookAtDesktop();
  dockedFrame_ = view.frame;
  const QRect docked = DockedPlace(view);
  dockedAt_ = docked.topLeft();
  dockedSize_ = docked.size();
  // Where it is already, nothing is asked: sway answers every request by centring the window.
  if (view.placed == docked) return;
  const ScreenPixels pixels(*dockScreen_);
  QRect logical = pixels.Logical(docked);
  // The fixed width is written into the size hints at every show, and some managers keep to
  // them: on X it is the one the docked width makes, wherever the place rounds to (it is put to
  // the device pixel below).
  if (desktop_ != nullptr) logical.setWidth(pixels.LogicalLength(docked.width()));
  setFixedWidth(logical.width());
  // The window's own place, frame left out: the frame goes around it, whatever the gravity. The
  // toolkit's pixels may miss the device pixel at a scale above 1: on X it is then put there.
  setGeometry(logical);
  if (desktop_ != nullptr)
    desktop_->Place(static_cast<std::uint32_t>(winId()),
                    platform::ScreenRect{docked.left(), docked.top(), docked.width(), docked.height()});
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The strip is the main window: closing it ends the program, whatever else is open.
  QMainWindow::closeEvent(event);
  if (event->isAccepted()) QCoreApplication::quit();
}
