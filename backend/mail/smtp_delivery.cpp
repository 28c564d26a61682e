/*
 * Sends queued mail over SMTP from one background thread. The thread sleeps until wake() is
 * called, the retry interval passes or the object is destroyed, then reads a batch from the
 * outbox, sends each .eml file with libcurl and records the result there. mutex_ guards only the
 * two flags woken_ and stopping_ and is not held while sending, so wake() never waits for the
 * network.
 */
#include "backend/mail/smtp_delivery.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <curl/curl.h>

namespace calvora::mail {

namespace {

// Points at the message without owning it, so the string must outlive the transfer.
struct UploadCursor {
  const std::string* data;
  std::size_t offset = 0;
};

// libcurl calls this until it returns 0, which ends the message. With 100 bytes to send and room
// for 64, the calls return 64, 36 and 0.
std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* cursor = static_cast<UploadCursor*>(user);
  const std::size_t room = size * count;
  const std::size_t left = cursor->data->size() - cursor->offset;
  const std::size_t n = left < room ? left : room;
  std::memcpy(buffer, cursor->data->data() + cursor->offset, n);
  cursor->offset += n;
  return n;
}

}  // namespace

std::optional<std::string> send_smtp(const std::string& smtp_url, const std::string& from,
                                     const std::string& recipient, const std::string& eml) {
  CURL* curl = curl_easy_init();
  if (!curl) return "curl_easy_init failed";
  UploadCursor cursor{&eml};
  // The envelope takes the address alone, so a display name is stripped here; it still shows in
  // the headers of the .eml text. libcurl does not copy this list, which is why it is freed only
  // after the transfer.
  curl_slist* recipients = curl_slist_append(nullptr, ("<" + bare_address(recipient) + ">").c_str());
  const std::string mail_from = "<" + bare_address(from) + ">";
  curl_easy_setopt(curl, CURLOPT_URL, smtp_url.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mail_from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &cursor);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kSmtpTimeoutSeconds);
  // Keeps libcurl from using signals for its timeouts, which is needed because the transfer runs
  // on a thread of its own.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (smtp_url.starts_with("smtps://")) curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  const CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(recipients);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) return std::string(curl_easy_strerror(rc));
  return std::nullopt;
}

// run() may start before this constructor returns, so the members it uses must be declared ahead
// of thread_ in the class: members are initialised in declaration order.
SmtpDelivery::SmtpDelivery(Outbox& outbox, std::string smtp_url)
    : outbox_(outbox), smtp_url_(std::move(smtp_url)), thread_([this] { run(); }) {}

// stopping_ is set under the lock so that the thread cannot miss it between testing the condition
// and going to sleep. join() then waits for a delivery pass in progress to finish its batch.
SmtpDelivery::~SmtpDelivery() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SmtpDelivery::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  wake_.notify_all();
}

void SmtpDelivery::run() {
  while (true) {
    {
      std::unique_lock lock(mutex_);
      // The predicate catches a wake() that came before the wait began. A plain timeout also leads
      // to a pass, which is how failed messages are tried again and mail left pending by an
      // earlier run gets sent.
      wake_.wait_for(lock, kRetryInterval, [this] { return woken_ || stopping_; });
      if (stopping_) return;
      // Cleared before the pass, so a message queued during it sets the flag again and brings
      // another pass at once.
      woken_ = false;
    }
    // An exception leaving the thread's function would end the whole program; caught here, it
    // costs one pass and the loop goes on.
    try {
      deliver_pending();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "mail: delivery pass failed: %s\n", e.what());
    }
  }
}

void SmtpDelivery::deliver_pending() {
  for (const auto& mail : outbox_.pending(kSendBatch)) {
    std::ifstream in(mail.eml_file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A file that cannot be opened counts as a failed attempt like any other, so its row ends as
    // failed and is not retried forever.
    const auto error = in ? send_smtp(smtp_url_, outbox_.from(), mail.recipient, text.str())
                          : std::optional<std::string>("the .eml file is missing");
    if (error) {
      outbox_.mark_attempt_failed(mail.id, *error);
      std::fprintf(stderr, "mail: %s not sent (attempt %lld): %s\n", mail.id.c_str(),
                   static_cast<long long>(mail.attempts + 1), error->c_str());
    } else {
      outbox_.mark_sent(mail.id);
    }
  }
}

}  // namespace calvora::mail
