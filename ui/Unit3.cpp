/*
 * Moves one script at a time between ScriptTable and the widgets. Button2Click chooses the slot
 * and fills the fields from it; Button1Click writes the fields back to that same slot. Accepted
 * text stays in memory until N1Click saves the base, and the strip's list shows new names after
 * N2Click.
 */
#include "ui/Unit3.h"

#include <QTextBlock>

#include "store/BaseFile.h"
#include "store/ScriptTable.h"
#include "ui/TableText.h"
#include "ui/Unit1.h"

TForm3* Form3 = nullptr;
std::uint16_t CurrentSlot = 0;

namespace {

constexpr int kClientWidth = 248;
constexpr int kClientHeight = 183;  // below the menu bar

}  // namespace

TForm3::TForm3(QWidget* parent) : QMainWindow(parent) {
  Form3 = this;
  setupUi(this);
  setWindowFlags(Qt::Tool);
  setFixedSize(kClientWidth, MainMenu1->sizeHint().height() + kClientHeight);
  FormCreate();
}

void TForm3::FormCreate() { CurrentSlot = 1; }

void TForm3::Button2Click() {
  Memo1->clear();
  CurrentSlot = static_cast<std::uint16_t>(SpinEdit1->value());
  const TScriptRec& slot = ScriptTable[CurrentSlot];
  Edit1->setText(FromTable(ReadText(slot.Name)));
  std::string text;
  bool first = true;
  for (int j = 1; j <= kLinesPerScript; ++j) {
    if (IsEmpty(slot.Lines[j])) continue;
    if (!first) text += '\n';
    text += ReadText(slot.Lines[j]);
    first = false;
  }
  Memo1->setPlainText(FromTable(text));
}

void TForm3::Button1Click() {
  // All 101 fields are overwritten: missing lines store empty texts, lines after the 100th drop.
  TScriptRec& slot = ScriptTable[CurrentSlot];
  StoreText(slot.Name, ToTable(Edit1->text()));
  QTextBlock block = Memo1->document()->begin();
  for (int j = 1; j <= kLinesPerScript; ++j) {
    if (block.isValid()) {
      StoreText(slot.Lines[j], ToTable(block.text()));
      block = block.next();
    } else {
      StoreText(slot.Lines[j], {});
    }
  }
}

void TForm3::N3Click() { Button1Click(); }

// Text still in the fields and not yet accepted is not copied into the table here.
void TForm3::N1Click() {
  if (!SaveBase()) Form1->StatusBar1->showMessage(QStringLiteral("ERROR!"));
}

void TForm3::N2Click() { Form1->FillNameList(); }

void TForm3::Button3Click() { close(); }

void TForm3::Close1Click() { close(); }
