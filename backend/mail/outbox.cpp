/*
 * Stores outgoing messages and tracks their delivery. enqueue renders the message to an .eml file
 * and inserts a pending row in the caller's transaction, with hooks that remove the file on
 * rollback and call the enqueue callback on commit. A sender then reads pending rows, oldest
 * first, and reports each through mark_sent or mark_attempt_failed. The status column carries a
 * message through these steps; the file itself is not rewritten.
 */
#include "backend/mail/outbox.h"

#include <ctime>
#include <fstream>

#include "backend/crypto/crypto.h"
#include "backend/db/timestamps.h"

namespace calvora::mail {

namespace fs = std::filesystem;

namespace {

constexpr db::Query kInsert{"mail_insert",
                            "INSERT INTO mail_outbox (id, recipient, subject, eml_file, status, attempts, created_at)"
                            " VALUES (?1, ?2, ?3, ?4, 'pending', 0, ?5)"};
// Failed rows are not selected, so a message that has used up its attempts stays out of delivery
// until something sets it back to pending.
constexpr db::Query kPending{"mail_pending",
                             "SELECT id, recipient, eml_file, attempts FROM mail_outbox WHERE status = 'pending'"
                             " ORDER BY created_at LIMIT ?1"};
constexpr db::Query kMarkSent{"mail_mark_sent",
                              "UPDATE mail_outbox SET status = 'sent', sent_at = ?2, attempts = attempts + 1,"
                              " last_error = NULL WHERE id = ?1"};
// The right-hand sides of an UPDATE see the old row, hence attempts + 1 in the comparison. With a
// limit of 10, an old count of 8 stays pending and an old count of 9 becomes failed.
constexpr db::Query kMarkFailed{"mail_mark_failed",
                                "UPDATE mail_outbox SET attempts = attempts + 1, last_error = ?2,"
                                " status = CASE WHEN attempts + 1 >= ?3 THEN 'failed' ELSE 'pending' END"
                                " WHERE id = ?1"};

bool is_ascii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// RFC 2047 encoded-word for non-ASCII header text.
std::string encode_header(const std::string& text) {
  if (is_ascii(text)) return text;
  std::string b64 = crypto::base64url_encode(text);
  // An encoded-word uses the standard base64 alphabet with padding, so the two URL-safe characters
  // are swapped back and = fills the last group of four: "é" goes from "w6k" to "w6k=".
  for (auto& c : b64) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (b64.size() % 4) b64.push_back('=');
  return "=?UTF-8?B?" + b64 + "?=";
}

std::string rfc5322_date() {
  const std::time_t now = std::time(nullptr);
  // Broken down in UTC to match the fixed +0000 in the format. The day and month names come from
  // the C locale in force, and mail dates need the English ones.
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return text;
}

// A header ends at its line break, so one inside an address or subject would turn the rest of the
// value into another header line or cut the headers short.
std::string strip_newlines(std::string text) {
  for (auto& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

std::string bare_address(const std::string& mailbox) {
  const auto open = mailbox.find('<');
  const auto close = mailbox.find('>', open);
  if (open == std::string::npos || close == std::string::npos) return mailbox;
  return mailbox.substr(open + 1, close - open - 1);
}

std::string render_eml(const std::string& from, const MailMessage& message, const std::string& message_id,
                       const std::string& date) {
  std::string eml;
  eml += "From: " + strip_newlines(from) + "\r\n";
  eml += "To: " + strip_newlines(message.to) + "\r\n";
  eml += "Subject: " + encode_header(strip_newlines(message.subject)) + "\r\n";
  eml += "Date: " + date + "\r\n";
  eml += "Message-ID: <" + message_id + "@calvora-backend>\r\n";
  eml += "MIME-Version: 1.0\r\n";
  eml += "Content-Type: text/plain; charset=utf-8\r\n";
  eml += "Content-Transfer-Encoding: 8bit\r\n\r\n";
  // Dropping every \r and writing \r\n for every \n gives the same result for text with either
  // kind of line end, and never a doubled \r.
  for (char c : message.text) {
    if (c == '\n') eml += "\r\n";
    else if (c != '\r') eml.push_back(c);
  }
  if (!eml.ends_with("\r\n")) eml += "\r\n";
  return eml;
}

Outbox::Outbox(db::Database& database, fs::path folder, std::string from)
    : database_(database), folder_(std::move(folder)), from_(std::move(from)) {}

std::string Outbox::enqueue(db::Connection& connection, const MailMessage& message) {
  const auto id = crypto::random_uuid();
  const auto created = db::now_text();
  // The stamp makes file names sort by time, and its colons are replaced because some file systems
  // refuse them. The start of the id tells apart messages stored within the same second.
  std::string stamp = created.substr(0, 19);
  for (auto& c : stamp) {
    if (c == ':') c = '-';
  }
  const auto file = folder_ / (stamp + "-" + id.substr(0, 8) + ".eml");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << render_eml(from_, message, id, rfc5322_date());
    out.close();  // a full disk shows at close, when the buffered text is written
    if (!out) {
      // The error_code form of remove does not throw, so the caller hears of the failed write and
      // not of a failed clean-up.
      std::error_code ignored;
      fs::remove(file, ignored);
      throw std::runtime_error("cannot write " + file.string());
    }
  }
  // Written before its row, so that a committed row always has its file; a
  // transaction that rolls back (or runs again after a conflict) removes it.
  connection.after_rollback([file] {
    std::error_code ignored;
    fs::remove(file, ignored);
  });
  connection.execute(kInsert, {id, message.to, message.subject, file.string(), created});
  // Waits for the commit because the delivery reads through the database and could not count on
  // finding the row earlier.
  if (on_enqueued_) connection.after_commit(on_enqueued_);
  return id;
}

std::string Outbox::enqueue(const MailMessage& message) {
  std::string id;
  // The transaction may run its body again after a conflict, and each run makes a new id and file;
  // the id returned is that of the last run.
  database_.transaction([&](db::Connection& c) { id = enqueue(c, message); });
  return id;
}

std::vector<PendingMail> Outbox::pending(std::size_t limit) {
  std::vector<PendingMail> result;
  for (const auto& row : database_.query(kPending, {static_cast<std::int64_t>(limit)})) {
    result.push_back({row.text("id"), row.text("recipient"), row.text("eml_file"), row.integer("attempts")});
  }
  return result;
}

// The successful try counts as an attempt too, and the error of an earlier try is cleared.
void Outbox::mark_sent(const std::string& id) { database_.execute(kMarkSent, {id, db::now_text()}); }

void Outbox::mark_attempt_failed(const std::string& id, const std::string& error) {
  database_.execute(kMarkFailed, {id, error, kMaxSendAttempts});
}

}  // namespace calvora::mail
