// Sends the stored outbox through SMTP (libcurl) on a background thread:
// at start, after each new message, and every retry interval.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "backend/mail/outbox.h"

namespace calvora::mail {

constexpr std::chrono::seconds kRetryInterval{60};
constexpr long kSmtpTimeoutSeconds = 30;
constexpr std::size_t kSendBatch = 20;

// Sends one stored message; returns the error text on failure.
std::optional<std::string> send_smtp(const std::string& smtp_url, const std::string& from,
                                     const std::string& recipient, const std::string& eml);

class SmtpDelivery {
 public:
  SmtpDelivery(Outbox& outbox, std::string smtp_url);
  ~SmtpDelivery();
  void wake();  // a message was queued

 private:
  void run();
  void deliver_pending();

  Outbox& outbox_;
  std::string smtp_url_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = true;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace calvora::mail
