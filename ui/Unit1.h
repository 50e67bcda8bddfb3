// The strip: a translucent, always-on-top window docked along the bottom of the screen that lists
// the collection's names and shows the chosen script's lines, starts the user's programming
// system, and hides and returns on Escape from any program.
#pragma once

#include <QMainWindow>
#include <string>

#include "ui_Unit1.h"

class QScreen;

class TForm1 : public QMainWindow, public Ui::TForm1 {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Refills ComboBox1 with the names of the slots in use, in slot order; its text stays.
  void FillNameList();

 public slots:
  void ComboBox1Change();
  void Button1Click();
  void N1Click();
  void N4Click();
  void Exit1Click();
  void ToggleMainWindow();

 protected:
  // The start-up sequence, run once while the window is created.
  void FormCreate();
  // Shows OpenDialog1; returns the chosen file, or an empty text when the user cancels.
  virtual QString ExecuteOpenDialog1();

  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void DockToBottom();
  void FollowScreen(QScreen* screen);

  QScreen* dockScreen_ = nullptr;
};

extern TForm1* Form1;
// The executable "Run" starts, as the system names files.
extern std::string ProgramPath;
