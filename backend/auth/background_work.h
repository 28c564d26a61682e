// One worker thread for work that must not delay a reply: the caller is
// answered first, the work runs after. The queue is bounded (callers are rate
// limited before they post); what is queued when the owner goes is still done.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace calvora::auth {

class BackgroundWork {
 public:
  explicit BackgroundWork(std::size_t capacity);
  ~BackgroundWork();
  BackgroundWork(const BackgroundWork&) = delete;
  BackgroundWork& operator=(const BackgroundWork&) = delete;

  // False when the queue is full: the work is dropped.
  bool post(std::function<void()> work);

 private:
  void run();

  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the members above exist
};

}  // namespace calvora::auth
