#include "ui/qt/EscapeWatcher.h"

#include <QMetaObject>
#include <mutex>

#include "forms/EscapeWatcher.h"
#include "ui/qt/Unit1.h"

namespace {

// The strip clears the target before it goes, under the lock the watcher posts under.
std::mutex toggleMutex;
TForm1* toggleTarget = nullptr;

void RequestToggle() {
  std::lock_guard<std::mutex> lock(toggleMutex);
  if (toggleTarget != nullptr)
    QMetaObject::invokeMethod(toggleTarget, &TForm1::ToggleMainWindow, Qt::QueuedConnection);
}

}  // namespace

void WatchEscapeFor(TForm1* strip) {
  static std::once_flag started;
  {
    std::lock_guard<std::mutex> lock(toggleMutex);
    toggleTarget = strip;
  }
  std::call_once(started, [] { forms::StartEscapeWatcher(RequestToggle); });
}

void StopEscapeRequests(TForm1* strip) {
  std::lock_guard<std::mutex> lock(toggleMutex);
  if (toggleTarget == strip) toggleTarget = nullptr;
}
