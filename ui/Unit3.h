// The editor: go to a slot by number, edit its name and lines, accept them into the table, save
// the whole table to the base file and refresh the strip's name list.
#pragma once

#include <QMainWindow>
#include <cstdint>

#include "ui_Unit3.h"

class TForm3 : public QMainWindow, public Ui::TForm3 {
  Q_OBJECT

 public:
  explicit TForm3(QWidget* parent = nullptr);

 public slots:
  void Button1Click();  // accept
  void Button2Click();  // go to
  void Button3Click();  // close
  void N1Click();       // save the base
  void N2Click();       // refresh the strip's list
  void N3Click();       // accept
  void Close1Click();   // close

 protected:
  void FormCreate();
};

extern TForm3* Form3;
// The slot that accept writes into: the one last opened with "Перейти" (1 until then), not the
// number showing in the box. 0 until the editor exists.
extern std::uint16_t CurrentSlot;
