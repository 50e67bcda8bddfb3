// The strip's name box: an editable, unsorted drop-down whose typing follows the program's
// type-ahead rules (forms/TypeAhead.h). It signals Change() for the user's picks and edits, never
// for the program's own changes.
#pragma once

#include <QComboBox>
#include <string>
#include <vector>

#include "forms/TypeAhead.h"

class AutoCompleteComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit AutoCompleteComboBox(QWidget* parent = nullptr);

  // Replaces the list; the text in the edit field stays as it was.
  void SetItems(std::vector<std::u16string> items);

 signals:
  void Change();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  forms::NameBox Box() const;
  // Puts the layer's answer into the widgets, and signals when the view must change.
  void Apply(const forms::NameBoxStep& step);
  void Input(const forms::NameInput& input);

  std::vector<std::u16string> entries_;
  // The edit field's text as of its last change: the text before an edit while textEdited runs
  // (the line edit signals textChanged after it).
  std::u16string before_;
};
