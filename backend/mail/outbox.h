// Every outgoing message is first stored: a row in mail_outbox and an .eml
// file under outbox/ in the data folder, so a developer can open a link from
// it even when no SMTP server is configured.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backend/db/database.h"

namespace calvora::mail {

struct MailMessage {
  std::string to;
  std::string subject;
  std::string text;  // plain UTF-8 text, '\n' line ends
};

struct PendingMail {
  std::string id;
  std::string recipient;
  std::filesystem::path eml_file;
  std::int64_t attempts = 0;
};

constexpr std::int64_t kMaxSendAttempts = 10;  // then the message is marked failed

class Outbox {
 public:
  Outbox(db::Database& database, std::filesystem::path folder, std::string from);

  // Stores the message inside the caller's transaction; returns its id.
  std::string enqueue(db::Connection& connection, const MailMessage& message);
  std::string enqueue(const MailMessage& message);

  std::vector<PendingMail> pending(std::size_t limit);
  void mark_sent(const std::string& id);
  void mark_attempt_failed(const std::string& id, const std::string& error);

  const std::string& from() const { return from_; }
  // Called after each committed enqueue (the SMTP delivery wakes up).
  void set_on_enqueued(std::function<void()> callback) { on_enqueued_ = std::move(callback); }
  // Messages were put back in the queue by `connection`'s transaction: delivery wakes once it commits.
  void announce_requeued(db::Connection& connection) const {
    if (on_enqueued_) connection.after_commit(on_enqueued_);
  }

 private:
  db::Database& database_;
  std::filesystem::path folder_;
  std::string from_;
  std::function<void()> on_enqueued_;
};

// The RFC 5322 text of a message (CRLF line ends, UTF-8 body, encoded subject).
std::string render_eml(const std::string& from, const MailMessage& message, const std::string& message_id,
                       const std::string& date);

// The bare address inside "Name <address>", or the text itself.
std::string bare_address(const std::string& mailbox);

}  // namespace calvora::mail
