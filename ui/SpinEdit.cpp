/*
 * Treats the text in the edit line as the only state and works the number out again on each
 * request. RawValue parses the text, falling back to the minimum, and Limit brings the result into
 * the range; value(), the arrows and the focus handling build on these two. setValue writes a
 * limited number, setText writes its text unchanged.
 */
#include "ui/SpinEdit.h"

#include <QLineEdit>
#include <climits>

SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  lineEdit()->setText(QString::number(min_));
}

std::optional<long long> SpinEdit::ParseNumber(const QString& text) {
  int i = 0;
  const int n = static_cast<int>(text.size());
  while (i < n && text[i] == u' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int base = 10;
  if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // No digits after the sign or prefix, as in "", "-" or "0x", means no number.
  if (i >= n) return std::nullopt;
  long long value = 0;
  for (; i < n; ++i) {
    const int digit = text[i] >= u'0' && text[i] <= u'9' ? text[i].unicode() - u'0'
                      : base == 16 && text[i] >= u'a' && text[i] <= u'f' ? text[i].unicode() - u'a' + 10
                      : base == 16 && text[i] >= u'A' && text[i] <= u'F' ? text[i].unicode() - u'A' + 10
                                                                          : -1;
    if (digit < 0) return std::nullopt;
    // For "-$1F" this gives 1, then 1 * 16 + 15 = 31, negated below to -31. The check after each
    // digit keeps the product within 64 bits, however long the text.
    value = value * base + digit;
    if (value > 0x100000000LL) return std::nullopt;  // far outside 32 bits already
  }
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) return std::nullopt;
  return value;
}

long long SpinEdit::RawValue() const { return ParseNumber(lineEdit()->text()).value_or(min_); }

int SpinEdit::value() const { return Limit(RawValue()); }

void SpinEdit::setValue(int v) { lineEdit()->setText(QString::number(Limit(v))); }

void SpinEdit::setText(const QString& text) { lineEdit()->setText(text); }

void SpinEdit::stepBy(int steps) {
  // Added in 64 bits and limited before narrowing: with the default range, 299 + 10 gives 300.
  setValue(static_cast<int>(Limit(static_cast<long long>(value()) + steps)));
  selectAll();
}

QValidator::State SpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

void SpinEdit::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
  StepEnabled enabled = StepNone;
  if (value() > min_) enabled |= StepDownEnabled;
  if (value() < max_) enabled |= StepUpEnabled;
  return enabled;
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
  // A number outside the range is brought into it; a text that reads as no number stays.
  const long long raw = RawValue();
  // Unreadable text gives the minimum here, which needs no limiting, so it is not rewritten.
  if (raw != Limit(raw)) setValue(Limit(raw));
  QAbstractSpinBox::focusOutEvent(event);
}
