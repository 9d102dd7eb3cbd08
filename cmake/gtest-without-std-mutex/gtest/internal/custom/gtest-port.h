// GoogleTest's port header for a C++ library without std::mutex (mingw-w64's win32 thread model
// in GCC 12), found before GoogleTest's own empty one. GoogleTest's locks on Windows are its own;
// only its Notification, which it uses to start threads and the loader's tests never do, needs
// std::mutex. This one waits on an atomic flag instead.
#pragma once

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
  public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;
    Notification(Notification&&) = delete;
    Notification& operator=(Notification&&) = delete;
    ~Notification() = default;

    void Notify() { notified_.store(true); }
    void WaitForNotification() {
        while (!notified_.load()) {
        }
    }

  private:
    std::atomic<bool> notified_{false};
};

} // namespace testing::internal
