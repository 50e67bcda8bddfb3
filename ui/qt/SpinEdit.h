// The editor's slot number box. Unlike QSpinBox it takes any text, typed or pasted, and reads it
// by the program's rules (forms::ReadNumber): anything that does not read as a number counts as
// the minimum, and a number typed outside the range is brought into it when the box loses the
// focus.
#pragma once

#include <QAbstractSpinBox>

#include "forms/Editor.h"

class SpinEdit : public QAbstractSpinBox {
  Q_OBJECT
  Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
  Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
  Q_PROPERTY(int value READ value WRITE setValue)

 public:
  explicit SpinEdit(QWidget* parent = nullptr);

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
  int min_ = forms::kFirstSlot;
  int max_ = forms::kLastSlot;
};
