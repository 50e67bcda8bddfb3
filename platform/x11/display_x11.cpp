#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/display.h"
#include "platform/x11/connection.h"

namespace platform {

namespace {

std::mutex probedMutex;
std::unique_ptr<x11::Connection> probed;  // under probedMutex

}  // namespace

std::unique_ptr<x11::Connection> x11::TakeProbedConnection() {
  std::lock_guard<std::mutex> lock(probedMutex);
  return std::move(probed);
}

bool WindowSystemReachable() {
  // A server that accepts the connection and never answers would block the connect for ever:
  // it runs on a thread of its own, and is given up after a few seconds.
  struct Attempt {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool ok = false;
  };
  auto attempt = std::make_shared<Attempt>();
  std::thread([attempt] {
    auto connection = std::make_unique<x11::Connection>();
    const bool ok = connection->Ok();
    if (ok) {
      std::lock_guard<std::mutex> keep(probedMutex);
      probed = std::move(connection);
    }
    std::lock_guard<std::mutex> lock(attempt->mutex);
    attempt->done = true;
    attempt->ok = ok;
    attempt->answered.notify_one();
  }).detach();
  std::unique_lock<std::mutex> lock(attempt->mutex);
  return attempt->answered.wait_for(lock, std::chrono::seconds(kWindowSystemDeadlineSeconds), [&] {
    return attempt->done;
  }) && attempt->ok;
}

}  // namespace platform
