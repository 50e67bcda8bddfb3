#include "ui/qt/WindowLook.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QWidget>

namespace {

// On the way to the focused control, a key that is one of the window's menu shortcuts is left
// to the menu.
class MenuShortcutsFirst : public QObject {
 public:
  explicit MenuShortcutsFirst(QWidget* window) : QObject(window), window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != window_)
      return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    for (const QAction* action : window_->findChildren<QAction*>()) {
      for (const QKeySequence& shortcut : action->shortcuts()) {
        if (shortcut == pressed) {
          event->ignore();
          return true;
        }
      }
    }
    return false;
  }

 private:
  QWidget* window_;
};

}  // namespace

void ApplyWindowLook(QWidget* window) {
  QFont font;
  // A sans face of the original's width, so every caption fits its designed size. The first
  // family decides: a missing one is replaced by the desktop's default face, which is wider.
  font.setFamilies({QStringLiteral("Liberation Sans")});
  font.setPointSize(8);
  window->setFont(font);
  window->setWindowIcon(QIcon(QStringLiteral(":/favscripts.png")));
}

void PutMenuShortcutsFirst(QWidget* window) {
  auto* filter = new MenuShortcutsFirst(window);
  window->installEventFilter(filter);
  for (QWidget* child : window->findChildren<QWidget*>()) child->installEventFilter(filter);
}
