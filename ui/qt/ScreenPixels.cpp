#include "ui/qt/ScreenPixels.h"

#include <QScreen>
#include <cmath>

ScreenPixels::ScreenPixels(const QScreen& screen)
    : ratio_(screen.devicePixelRatio()), origin_(screen.geometry().topLeft()), logical_(screen.geometry()) {}

int ScreenPixels::Native(int length) const { return static_cast<int>(std::lround(length * ratio_)); }

QPoint ScreenPixels::Native(QPoint logical) const {
  return origin_ + QPoint(Native(logical.x() - origin_.x()), Native(logical.y() - origin_.y()));
}

QMargins ScreenPixels::Native(const QMargins& m) const {
  return QMargins(Native(m.left()), Native(m.top()), Native(m.right()), Native(m.bottom()));
}

int ScreenPixels::LogicalLength(int native) const {
  const int near = static_cast<int>(std::floor(native / ratio_));
  for (const int length : {near + 1, near, near - 1})
    if (Native(length) <= native) return length;
  return near - 1;
}

int ScreenPixels::LogicalPlace(int native, int origin) const {
  const int near = origin + static_cast<int>(std::floor((native - origin) / ratio_));
  for (const int place : {near - 1, near, near + 1})
    if (origin + Native(place - origin) >= native) return place;
  return near + 1;
}

QRect ScreenPixels::Logical(const QRect& native) const {
  const QPoint at(LogicalPlace(native.left(), origin_.x()), LogicalPlace(native.top(), origin_.y()));
  const QPoint nativeAt = Native(at);
  return QRect(at, QSize(LogicalLength(native.right() + 1 - nativeAt.x()),
                         LogicalLength(native.bottom() + 1 - nativeAt.y())));
}
