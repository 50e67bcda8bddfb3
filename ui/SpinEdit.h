// The editor's slot number box. Unlike QSpinBox it takes any text, typed or pasted, and reads it
// the way the rest of the program expects: leading blanks, an optional sign, then decimal digits
// or hexadecimal ones after "$", "x" or "0x"; anything else, or a value outside 32 bits, counts as
// the minimum. A number typed outside the range is brought into it when the box loses the focus.
#pragma once

#include <QAbstractSpinBox>
#include <optional>

class SpinEdit : public QAbstractSpinBox {
  Q_OBJECT
  Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
  Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
  Q_PROPERTY(int value READ value WRITE setValue)

 public:
  explicit SpinEdit(QWidget* parent = nullptr);

  // The number a text reads as, if it reads as one within 32 bits.
  static std::optional<long long> ParseNumber(const QString& text);

  int minValue() const { return min_; }
  int maxValue() const { return max_; }
  void setMinValue(int v) { min_ = v; }
  void setMaxValue(int v) { max_ = v; }
  // The value the text reads as (the minimum when it does not read), limited to the range.
  int value() const;
  void setValue(int v);
  // The box's text as typed, whether or not it reads as a number.
  void setText(const QString& text);

  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;

 protected:
  StepEnabled stepEnabled() const override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  long long RawValue() const;
  int Limit(long long v) const { return static_cast<int>(v < min_ ? min_ : v > max_ ? max_ : v); }

  int min_ = 1;
  int max_ = 300;
};
