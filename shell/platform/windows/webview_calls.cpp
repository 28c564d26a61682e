/*
 * Runs queued tasks on a fixed set of threads. push adds a task under the mutex and wakes one
 * thread; work takes tasks in order and runs them unlocked; shut_down refuses new tasks, lets the
 * queue drain and joins.
 */
#include "shell/platform/windows/webview_calls.h"

namespace calvora::platform::windows {

CommandWorkers::CommandWorkers(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
}

CommandWorkers::~CommandWorkers() { shut_down(); }

bool CommandWorkers::push(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void CommandWorkers::shut_down() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Must not run on a worker, which cannot join itself. Clearing the list makes the destructor's
  // second call harmless.
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

void CommandWorkers::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // Empty here means stopping, as the wait ended; queued tasks still run first.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Outside the lock, so a task may push another. An exception escaping it would end the
    // process.
    task();
  }
}

}  // namespace calvora::platform::windows
