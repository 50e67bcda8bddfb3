/*
 * Turns picks, keys and edits into forms::NameInput values, asks forms::TypeAhead what the box
 * should become, and writes the answer back through Apply. The rules see the box as a snapshot
 * taken by Box(), not the widgets themselves. Keys that are not handled here go to Qt, and the
 * edits they cause come back through textEdited.
 */
#include "ui/qt/AutoCompleteComboBox.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "ui/qt/QtText.h"

AutoCompleteComboBox::AutoCompleteComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // Completion follows the program's own rules; Qt's completer and its Enter-inserts-the-text
  // behaviour would both change the list or the text behind the user's back.
  setCompleter(nullptr);
  setInsertPolicy(QComboBox::NoInsert);
  // activated fires for the user's choice, not for setCurrentIndex, so Apply cannot set it off
  // again.
  connect(this, &QComboBox::activated, this, [this](int index) {
    forms::NameInput input{forms::NameInput::Picked};
    input.index = index;
    Input(input);
  });
  // Every edit the line edit makes itself (Delete, Ctrl+Backspace, cut, paste, undo ...).
  connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
    forms::NameBox box = Box();
    // The line edit already holds the new text, so the snapshot gets the old one back; the new
    // text travels in the input.
    box.text = before_;
    const std::u16string edited(U(text));
    forms::NameInput input{forms::NameInput::Edited};
    input.text = edited;
    input.caret = lineEdit()->cursorPosition();
    Apply(forms::TypeAhead(entries_, box, input));
  });
  connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) { before_ = U(text); });
}

void AutoCompleteComboBox::SetItems(std::vector<std::u16string> items) {
  const QString text = currentText();
  QStringList list;
  list.reserve(static_cast<qsizetype>(items.size()));
  for (const std::u16string& item : items) list << Q(item);
  // Moved only after the loop has read the items. The order matches the drop-down's, so an index
  // means the same entry in both.
  entries_ = std::move(items);
  QSignalBlocker block(this);
  clear();
  addItems(list);
  // Adding to an empty box selects its first entry; this undoes that before the text is restored.
  setCurrentIndex(-1);
  lineEdit()->setText(text);
}

forms::NameBox AutoCompleteComboBox::Box() const {
  const QLineEdit* edit = lineEdit();
  forms::NameBox box;
  box.text = std::u16string(U(edit->text()));
  box.selectionStart = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  box.selectionLength = edit->hasSelectedText() ? static_cast<int>(edit->selectedText().size()) : 0;
  box.caret = edit->cursorPosition();
  box.chosen = currentIndex();
  return box;
}

void AutoCompleteComboBox::Apply(const forms::NameBoxStep& step) {
  QLineEdit* edit = lineEdit();
  const QString text = Q(step.box.text);
  // The order matters: the index overwrites the text, and setting the text moves the caret, so
  // selection and caret come after both. Change() goes out last, when listeners can read the
  // finished state.
  if (currentIndex() != step.box.chosen) {
    QSignalBlocker block(this);
    setCurrentIndex(step.box.chosen);  // which also sets the edit's text: put back below
  }
  // Skipped when equal, because setText also clears the undo history.
  if (edit->text() != text) edit->setText(text);
  if (step.box.selectionLength > 0)
    edit->setSelection(step.box.selectionStart, step.box.selectionLength);
  else
    edit->setCursorPosition(step.box.caret);
  if (step.change) emit Change();
}

void AutoCompleteComboBox::Input(const forms::NameInput& input) {
  Apply(forms::TypeAhead(entries_, Box(), input));
}

void AutoCompleteComboBox::keyPressEvent(QKeyEvent* event) {
  // Shift and the keypad still count as plain typing; Ctrl+Backspace does not and is left to Qt.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (event->key() == Qt::Key_Backspace && mods == Qt::NoModifier) {
    Input({forms::NameInput::Backspace});
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    return;  // Enter picks nothing and changes nothing in the box
  }
  const QString text = event->text();
  // The input carries a single UTF-16 unit, so longer key text takes the Qt path below.
  const bool typed = mods == Qt::NoModifier && text.size() == 1 && text.at(0).isPrint();
  if (typed && event->key() != Qt::Key_Escape && event->key() != Qt::Key_Tab) {
    forms::NameInput input{forms::NameInput::Character};
    input.character = text.at(0).unicode();
    Input(input);
    return;
  }
  QComboBox::keyPressEvent(event);
}
