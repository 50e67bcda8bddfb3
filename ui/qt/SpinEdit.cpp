/*
 * Connects the edit line to the number rules in forms: each call passes the current text and
 * range, and any new text is written back. No number is stored here, so value() and the arrows
 * follow what is typed at once.
 */
#include "ui/qt/SpinEdit.h"

#include <QLineEdit>

#include "forms/Editor.h"
#include "ui/qt/QtText.h"

SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  lineEdit()->setText(QString::number(min_));
}

int SpinEdit::value() const { return forms::SpinValue(U(lineEdit()->text()), min_, max_); }

void SpinEdit::setValue(int v) { lineEdit()->setText(Q(forms::SpinText(v, min_, max_))); }

void SpinEdit::setText(const QString& text) { lineEdit()->setText(text); }

void SpinEdit::stepBy(int steps) {
  lineEdit()->setText(Q(forms::SpinStep(U(lineEdit()->text()), steps, min_, max_)));
  selectAll();
}

// Accepting every text keeps the base class from refusing keystrokes; value() does the reading.
QValidator::State SpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

void SpinEdit::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
  StepEnabled enabled = StepNone;
  if (value() > min_) enabled |= StepDownEnabled;
  if (value() < max_) enabled |= StepUpEnabled;
  return enabled;
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
  // An empty result means the text stays as it is.
  if (const auto text = forms::SpinTextOnFocusOut(U(lineEdit()->text()), min_, max_))
    lineEdit()->setText(Q(*text));
  QAbstractSpinBox::focusOutEvent(event);
}
