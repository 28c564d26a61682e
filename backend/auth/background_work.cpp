/*
 * Runs posted jobs one at a time, in order, on a thread that sleeps until there is a job or the
 * owner is being destroyed.
 */
#include "backend/auth/background_work.h"

#include <cstdio>
#include <exception>

namespace calvora::auth {

BackgroundWork::BackgroundWork(std::size_t capacity) : capacity_(capacity), thread_([this] { run(); }) {}

BackgroundWork::~BackgroundWork() {
  {
    // Set under the mutex; otherwise the worker could miss the change and sleep through the
    // notify.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool BackgroundWork::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= capacity_) return false;
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
  return true;
}

void BackgroundWork::run() {
  while (true) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to do
      // Moved out so the job runs with the mutex free and post() does not wait for it.
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      work();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "background work failed: %s\n", error.what());
    }
  }
}

}  // namespace calvora::auth
