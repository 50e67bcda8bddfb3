#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/display.h"
#include "platform/x11/connection.h"

namespace platform {

namespace {

// The check's state, shared by its two threads, the toolkit's start and the Escape watcher.
struct Check {
  std::mutex mutex;
  std::condition_variable decided;
  bool started = false;
  bool done = false;  // the connect returned, or the deadline passed
  bool answered = false;
  bool inUse = false;  // the toolkit connected: no outcome is the start's any more
  std::unique_ptr<x11::Connection> connection;
};

Check& TheCheck() {
  static auto* check = new Check;  // outlives every thread that may still use it
  return *check;
}

}  // namespace

void CheckWindowSystem(std::function<void()> unreachable) {
  Check& check = TheCheck();
  {
    std::lock_guard<std::mutex> lock(check.mutex);
    if (check.started) return;
    check.started = true;
  }
  // A server that accepts the connection and never answers would block the connect for ever:
  // it runs on a thread of its own, and a second one gives it up after the deadline.
  std::thread([&check] {
    auto connection = std::make_unique<x11::Connection>();
    std::lock_guard<std::mutex> lock(check.mutex);
    if (check.done) return;  // given up already; the process is ending
    check.answered = connection->Ok();
    if (check.answered) check.connection = std::move(connection);
    check.done = true;
    check.decided.notify_all();
  }).detach();
  std::thread([&check, unreachable = std::move(unreachable)] {
    std::unique_lock<std::mutex> lock(check.mutex);
    check.decided.wait_for(lock, std::chrono::seconds(kWindowSystemDeadlineSeconds),
                           [&] { return check.done; });
    check.done = true;
    check.decided.notify_all();
    if (check.answered || check.inUse) return;
    lock.unlock();
    unreachable();
  }).detach();
}

bool WindowSystemAnswered() {
  Check& check = TheCheck();
  std::unique_lock<std::mutex> lock(check.mutex);
  if (!check.started || check.inUse) return true;
  check.decided.wait(lock, [&] { return check.done; });
  return check.answered;
}

void WindowSystemInUse() {
  Check& check = TheCheck();
  std::lock_guard<std::mutex> lock(check.mutex);
  check.inUse = true;
}

std::unique_ptr<x11::Connection> x11::TakeProbedConnection() {
  Check& check = TheCheck();
  std::unique_lock<std::mutex> lock(check.mutex);
  if (!check.started) return nullptr;
  check.decided.wait(lock, [&] { return check.done; });
  return std::move(check.connection);
}

}  // namespace platform
