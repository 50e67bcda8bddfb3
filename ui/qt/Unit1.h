// The strip: a translucent, always-on-top window docked along the bottom of the screen that lists
// the collection's names and shows the chosen script's lines, starts the user's programming
// system, and hides and returns on Escape from any program. What it does lives in forms/; this
// window turns its events into those calls and their results into widgets.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <memory>
#include <optional>

#include "forms/ProgramPath.h"
#include "forms/Strip.h"
#include "platform/desktop.h"
#include "platform/toggle.h"

namespace Ui {
class TForm1;
}
class QScreen;
class QTimer;
class TForm3;
class QAbstractNativeEventFilter;

class TForm1 : public QMainWindow, public forms::StripWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Refills ComboBox1 with the names of the slots in use, in slot order; its text stays.
  void FillNameList() override;
  // Hides a shown strip, shows a hidden one (the Escape watcher's request).
  void ToggleMainWindow();
  // Shows a hidden strip and brings it to the front (a second start's request); never hides it.
  void ShowMainWindow();
  // Sets the status bar's one text ("ERROR!").
  void ShowStatus(std::u16string_view text) override;
  // Sets the status bar's tooltip, the window's hint (with a failure's cause as a second line).
  void ShowHint(std::u16string_view text) override;
  // The text on the clipboard, this program its owner while it runs.
  void PutOnClipboard(std::u16string_view text) override;
  // Where the strip lies while it is shown, frame included, in device pixels: as the last dock
  // put it. None while it is hidden.
  std::optional<QRect> DockedFrame() const;

 protected:
  // The start-up sequence, run once while the window is created.
  void FormCreate();
  void MakeTopmost() override;
  void QueueToggle() override;
  // Shows OpenDialog1; returns the chosen file, or an empty text when the user cancels.
  virtual QString ExecuteOpenDialog1();

  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private slots:
  void ComboBox1Change();  // the view shows every slot of the box's name
  void CopyView();         // Ctrl+Shift+C: the lines the view shows onto the clipboard
  void Button1Click();     // "Run": starts the programming system
  void N1Click();          // "Путь проги": chooses the programming system
  void N4Click();          // "Редактировать базу": shows the editor, made the first time
  void Exit1Click();       // "Exit": ends the program

 private:
  void DockToBottom();
  // The channel a second start and `favscripts --toggle` reach the strip on.
  void MakeToggleChannel();
  // Docks on `screen` (the primary monitor) from now on.
  void FollowScreen(QScreen* screen);
  // The monitors changed while shown: docked now, and again as the panels follow them.
  void DockAsMonitorsChange();
  // On X: the desktop calls on the toolkit's connection, and the "above" kept through them.
  void OpenDesktop();
  // The desktop's timed work, and its next turn.
  void DesktopTick();
  // The frame the window manager says it draws around the strip.
  QMargins AnnouncedFrame() const;
  // What the dock goes by, in device pixels: the frame the window manager says it draws around
  // the strip, the primary monitor's part of the work area, and where the strip is (frame left
  // out). On X asked of the server together.
  struct DockView {
    QMargins frame;
    QRect area;
    QRect placed;
  };
  DockView LookAtDesktop() const;
  // The strip's own rectangle, docked against the bottom of `view`'s work area with its frame
  // around it, in device pixels.
  QRect DockedPlace(const DockView& view) const;
  // Where the strip is (frame left out), in device pixels.
  QRect NativePlace() const;
  // The window manager put the strip off the dock (see eventFilter).
  bool MisplacedByManager() const;
  // Translucent, said again to the compositor.
  void ReassertOpacity();
  // At the first map after a show: docked again where the manager mapped it elsewhere.
  void RedockWhereMapped();

  std::unique_ptr<Ui::TForm1> ui_;
  // The editor, made at its first open where none was made before (it is not needed for the
  // strip's first show).
  std::unique_ptr<TForm3> editor_;
  std::unique_ptr<forms::Starter> starter_;  // "Run" and "Путь проги" off this thread
  // From this user, in this folder: `favscripts --toggle` (the toggle Escape asks for), and a
  // second start's show.
  std::unique_ptr<platform::ToggleChannel> toggleChannel_;
  std::unique_ptr<platform::Desktop> desktop_;                 // on X, from the first show
  std::unique_ptr<QAbstractNativeEventFilter> desktopEvents_;  // feeds desktop_
  std::unique_ptr<platform::AboveKeeper> aboveKeeper_;         // made on desktop_
  QTimer* desktopTimer_ = nullptr;                             // desktop_'s next Tick
  QPointer<QScreen> dockScreen_;
  QElapsedTimer settling_;        // since the last show
  int redocks_ = 0;               // since the last show
  QMargins dockedFrame_;          // the frame the last dock allowed for (device pixels)
  QPoint dockedAt_;               // where the last dock put the strip (device pixels)
  QSize dockedSize_;              // and its size there
  bool mappedSinceShow_ = false;  // on the screen since the last show
};

extern TForm1* Form1;
