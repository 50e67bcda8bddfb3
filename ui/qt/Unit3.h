// The editor: go to a slot by number, edit its name and lines, accept them into the table, save
// the whole table to the base file and refresh the strip's name list. What it does lives in
// forms/Editor.h; this window turns its events into those calls and their results into widgets.
#pragma once

#include <QMainWindow>
#include <memory>

namespace Ui {
class TForm3;
}
namespace platform {
class Desktop;
}

class TForm3 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm3(QWidget* parent = nullptr);
  ~TForm3() override;

 protected:
  void FormCreate();
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void Button1Click();  // "Принять скрипт": name and lines into the current slot
  void Button2Click();  // "Перейти": opens the slot the box names
  void Button3Click();  // "Close": hides the editor
  void N1Click();       // "Сохранить базу" (Ctrl+S): saves; "ERROR!" in the strip on failure
  void N2Click();       // "Обновить список" (Ctrl+U): refills the strip's list
  void N3Click();       // "Принять скрипт" (Ctrl+P): as Button1Click
  void Close1Click();   // "Close": hides the editor

 private:
  // Its frame at the designed position, or moved just enough to lie whole in the work area of the
  // monitor there (its top-left corner within it where it cannot lie whole).
  void PlaceWhole();
  // From the first show on, the editor is made its designed size again whenever its window goes
  // to a monitor of another scale.
  void FollowScale();
  void FitToScale(QScreen* screen);

  std::unique_ptr<Ui::TForm3> ui_;
  std::unique_ptr<platform::Desktop> desktop_;  // on X, from the first show: the place in device pixels
  bool shownBefore_ = false;
  bool placed_ = false;  // placed with the window manager's frame known
  bool scaleFollowed_ = false;
};

extern TForm3* Form3;
