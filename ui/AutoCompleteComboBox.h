// The strip's name box: an editable, unsorted drop-down that completes typed names from its list
// and signals Change() for the user's picks and edits, never for the program's own changes.
#pragma once

#include <QComboBox>

class AutoCompleteComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit AutoCompleteComboBox(QWidget* parent = nullptr);

  // Replaces the list; the text in the edit field stays as it was.
  void SetItems(const QStringList& items);

 signals:
  void Change();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void TypeCharacter(QKeyEvent* event);
  void Backspace();
  // Sets the selected entry without letting QComboBox overwrite the edit text.
  void SelectEntryKeepingText(int index, const QString& text);

  bool ownEdit_ = false;
};
