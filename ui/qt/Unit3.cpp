#include "ui/qt/Unit3.h"

#include <QtGui/qguiapplication_platform.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "forms/Editor.h"
#include "forms/Strip.h"
#include "platform/desktop.h"
#include "ui/qt/QtText.h"
#include "ui/qt/ScreenPixels.h"
#include "ui/qt/Unit1.h"
#include "ui/qt/WindowLook.h"
#include "ui_Unit3.h"

TForm3* Form3 = nullptr;

namespace {

constexpr int kClientWidth = 248;
constexpr int kClientHeight = 183;  // below the menu bar
const QPoint kDesignedPosition(407, 192);

}  // namespace

TForm3::TForm3(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<Ui::TForm3>()) {
  Form3 = this;
  ApplyWindowLook(this);
  ui_->setupUi(this);
  // The slots the store holds, from its own count rather than the form's.
  ui_->SpinEdit1->setMinValue(forms::kFirstSlot);
  ui_->SpinEdit1->setMaxValue(forms::kLastSlot);
  PutMenuShortcutsFirst(this);
  // An ordinary window with a caption and a close button, not a tool window: the toolkit makes a
  // tool window transient for its hidden leader window, and window managers then keep it above
  // every other window, or refuse it the keyboard.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, ui_->MainMenu1->sizeHint().height() + kClientHeight);
  FormCreate();
}

TForm3::~TForm3() {
  if (Form3 == this) Form3 = nullptr;
}

void TForm3::FormCreate() { forms::CreateEditor(); }

void TForm3::showEvent(QShowEvent* event) {
  FollowScale();
  // The designed place, frame included, the first time; after that wherever the user left it.
  if (!shownBefore_) {
    PlaceWhole();
    if (windowHandle() != nullptr) windowHandle()->installEventFilter(this);
  }
  shownBefore_ = true;
  QMainWindow::showEvent(event);
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
  // The first placement is made before the window manager's frame is known: place it again
  // once the window is on the screen, frame included.
  if (!placed_ && watched == windowHandle() && event->type() == QEvent::Expose &&
      windowHandle()->isExposed() && !windowHandle()->frameMargins().isNull()) {
    placed_ = true;
    // Sized for the primary monitor too: made where the toolkit first put it, it may have been
    // made on a monitor of another scale (later moves are followed by FitToScale).
    PlaceWhole();
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm3::FollowScale() {
  if (scaleFollowed_ || windowHandle() == nullptr) return;
  scaleFollowed_ = true;
  connect(windowHandle(), &QWindow::screenChanged, this, &TForm3::FitToScale);
}

void TForm3::FitToScale(QScreen* screen) {
  // The toolkit draws the editor at the new monitor's scale but keeps the window's device size
  // and size hints from the old one (cut off, or half empty): made so many device pixels again
  // as the designed size is at this scale, where the window is.
  if (screen == nullptr || desktop_ == nullptr) return;
  const auto window = static_cast<std::uint32_t>(winId());
  const std::optional<platform::ScreenRect> placed = desktop_->Placed(window);
  const QSize size = ScreenPixels(*screen).Native(minimumSize());
  if (!placed || (placed->width == size.width() && placed->height == size.height())) return;
  desktop_->Place(window, {placed->left, placed->top, size.width(), size.height()});
}

void TForm3::PlaceWhole() {
  // On the primary monitor, where the strip is: the designed place is counted from its corner, as
  // a desktop's origin is the primary monitor's corner where the window was designed.
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return move(kDesignedPosition);
  // Worked out in device pixels: the toolkit's scaled sizes of the monitor and of a frame of a
  // pixel or two are rounded, and can put the frame's edge a pixel past the monitor's.
  const ScreenPixels pixels(*screen);
  const auto window = static_cast<std::uint32_t>(winId());
  auto* x = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (desktop_ == nullptr && x != nullptr && x->connection() != nullptr)
    desktop_ = std::make_unique<platform::Desktop>(x->connection(), window);
  QRect area = pixels.Native(screen->availableGeometry());
  QMargins frame = windowHandle() != nullptr ? pixels.Native(windowHandle()->frameMargins()) : QMargins();
  // Its designed size at this monitor's scale: it may have been made on a monitor of another.
  QSize size = pixels.Native(minimumSize());
  std::optional<platform::ScreenRect> placed;
  if (desktop_ != nullptr) {
    // Asked together, as the strip's dock asks them: one round trip where there would be four.
    const QRect monitor = pixels.Screen();
    const platform::Desktop::View x =
        desktop_->Look(window, {monitor.left(), monitor.top(), monitor.width(), monitor.height()});
    if (const auto& work = x.workArea) area = QRect(work->left, work->top, work->width, work->height);
    const platform::FrameExtents f = x.frame.value_or(platform::FrameExtents{});
    frame = QMargins(f.left, f.top, f.right, f.bottom);
    placed = x.placed;
  }
  // The strip is kept above every window along the area's bottom: the editor opens above it (as
  // high as the area allows where it is taller than the room left).
  if (Form1 != nullptr)
    if (const std::optional<QRect> strip = Form1->DockedFrame())
      if (strip->intersects(area) && strip->top() > area.top()) area.setBottom(strip->top() - 1);
  const QPoint designed = pixels.Native(screen->geometry().topLeft() + kDesignedPosition);
  const QSize outer = size.grownBy(frame);
  const QPoint at(std::max(area.left(), std::min(designed.x(), area.right() + 1 - outer.width())),
                  std::max(area.top(), std::min(designed.y(), area.bottom() + 1 - outer.height())));
  const QRect client(at + QPoint(frame.left(), frame.top()), size);
  const QPoint logicalAt = pixels.Logical(QRect(at, outer)).topLeft();
  // Before the window is framed: its frame's corner, where the window manager puts the frame.
  if (!placed_) return move(logicalAt);
  if (placed ? QRect(placed->left, placed->top, placed->width, placed->height) == client
             : frameGeometry().topLeft() == logicalAt)
    return;
  // Framed: the window's own place, frame left out, to the device pixel where the window
  // system allows it.
  setGeometry(QRect(pixels.Logical(client).topLeft(), this->size()));
  if (desktop_ != nullptr)
    desktop_->Place(window, {client.left(), client.top(), client.width(), client.height()});
}

void TForm3::Button2Click() {
  ui_->Memo1->clear();
  const forms::SlotFields fields = forms::GoToSlot(U(ui_->SpinEdit1->text()), u"\n");
  ui_->Edit1->setText(Q(fields.name));
  ui_->Memo1->setPlainText(Q(fields.lines));
  setWindowTitle(QString());  // the fields show what the slot holds: nothing to say
}

void TForm3::Button1Click() {
  // Block by block, as the memo holds its lines (its plain text would turn no-break spaces into
  // spaces); the accept takes as many as a slot holds.
  std::vector<QString> texts;
  for (QTextBlock b = ui_->Memo1->document()->begin(); b.isValid(); b = b.next()) texts.push_back(b.text());
  std::vector<std::u16string_view> lines;
  lines.reserve(texts.size());
  for (const QString& t : texts) lines.push_back(U(t));
  const QString name = ui_->Edit1->text();
  // What the slot could not hold is said in the caption (empty by design), never silently; the
  // fields stay as they are.
  setWindowTitle(Q(forms::AcceptSlot(U(name), lines).Notice()));
}

void TForm3::N3Click() { Button1Click(); }

void TForm3::N1Click() { forms::SaveCollection(*Form1); }

void TForm3::N2Click() { Form1->FillNameList(); }

void TForm3::Button3Click() { close(); }

void TForm3::Close1Click() { close(); }
