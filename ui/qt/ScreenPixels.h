// The one place where the window system's pixels and the toolkit's meet. X reports the work area,
// struts and frames in device pixels; the toolkit places windows in device-independent ones, each
// screen scaled by its own ratio about its top-left corner (which both share).
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

class ScreenPixels {
 public:
  explicit ScreenPixels(const QScreen& screen);

  // The screen in device pixels, as the toolkit's rounded size of it makes them.
  QRect Screen() const { return Native(logical_); }
  int Native(int length) const;
  QPoint Native(QPoint logical) const;
  QSize Native(QSize logical) const { return QSize(Native(logical.width()), Native(logical.height())); }
  QRect Native(const QRect& logical) const {
    return QRect(Native(logical.topLeft()), Native(logical.size()));
  }
  QMargins Native(const QMargins& m) const;  // about no origin
  // The whole logical length that the toolkit makes `native` device pixels of, or else the
  // nearest one that stays within them (at a fractional ratio not every length can be had).
  int LogicalLength(int native) const;
  // Likewise for a place: the logical one whose device pixel is `native`, or the next one after.
  int LogicalPlace(int native, int origin) const;
  // The toolkit's rectangle nearest to `native`, within it where it cannot be had exactly.
  QRect Logical(const QRect& native) const;

 private:
  double ratio_;
  QPoint origin_;
  QRect logical_;
};
