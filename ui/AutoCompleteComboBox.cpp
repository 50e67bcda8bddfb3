#include "ui/AutoCompleteComboBox.h"

#include <QKeyEvent>
#include <QLineEdit>

AutoCompleteComboBox::AutoCompleteComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // Completion follows our own rules (below); Qt's completer and its Enter-inserts-the-text
  // behaviour would both change the list or the text behind the user's back.
  setCompleter(nullptr);
  setInsertPolicy(QComboBox::NoInsert);
  connect(this, &QComboBox::activated, this, &AutoCompleteComboBox::Change);
  connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
    if (!ownEdit_) emit Change();
  });
}

void AutoCompleteComboBox::SetItems(const QStringList& items) {
  QString text = currentText();
  QSignalBlocker block(this);
  clear();
  addItems(items);
  setCurrentIndex(-1);
  lineEdit()->setText(text);
}

void AutoCompleteComboBox::SelectEntryKeepingText(int index, const QString& text) {
  {
    QSignalBlocker block(this);
    setCurrentIndex(index);
  }
  ownEdit_ = true;
  lineEdit()->setText(text);
  ownEdit_ = false;
}

void AutoCompleteComboBox::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (event->key() == Qt::Key_Backspace && mods == Qt::NoModifier) {
    Backspace();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    return;  // Enter picks nothing and changes nothing in the box
  }
  const QString text = event->text();
  const bool typed = mods == Qt::NoModifier && !text.isEmpty() && text.at(0).isPrint();
  if (typed && event->key() != Qt::Key_Escape && event->key() != Qt::Key_Tab) {
    TypeCharacter(event);
    return;
  }
  QComboBox::keyPressEvent(event);
}

void AutoCompleteComboBox::TypeCharacter(QKeyEvent* event) {
  QLineEdit* edit = lineEdit();
  const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  const QString typed = edit->text().left(start) + event->text();
  for (int i = 0; i < count(); ++i) {
    const QString entry = itemText(i);
    if (!entry.startsWith(typed, Qt::CaseInsensitive)) continue;
    // The typed letters keep the case typed; the rest comes from the entry, selected.
    const int before = currentIndex();
    SelectEntryKeepingText(i, typed + entry.mid(typed.size()));
    edit->setSelection(typed.size(), edit->text().size() - typed.size());
    if (i != before) emit Change();
    return;
  }
  // No entry begins so: the character goes in as usual, and the edit reports the change.
  QComboBox::keyPressEvent(event);
}

void AutoCompleteComboBox::Backspace() {
  QLineEdit* edit = lineEdit();
  ownEdit_ = true;
  edit->backspace();  // the selected part, or the character before the caret
  ownEdit_ = false;
  const int caret = edit->cursorPosition();
  SelectEntryKeepingText(-1, edit->text());
  edit->setCursorPosition(caret);
  emit Change();
}
