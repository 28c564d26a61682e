// Everything one server process holds, wired together: the database, auth,
// storage, functions, mail and the change bus, plus the one request handler
// that routes by service prefix and applies CORS. main() and the commands
// only build this and call it.
#pragma once

#include <filesystem>
#include <memory>

#include "backend/app/data_folder.h"
#include "backend/app/page_files.h"
#include "backend/app/settings.h"
#include "backend/auth/access_tokens.h"
#include "backend/auth/account_store.h"
#include "backend/auth/api_keys.h"
#include "backend/auth/auth_service.h"
#include "backend/db/database.h"
#include "backend/functions/function_registry.h"
#include "backend/mail/outbox.h"
#include "backend/mail/smtp_delivery.h"
#include "backend/realtime/change_bus.h"
#include "backend/realtime/row_access.h"
#include "backend/reseller/reseller_context.h"
#include "backend/storage/bucket_store.h"
#include "backend/storage/signed_links.h"
#include "backend/storage/storage_service.h"

namespace calvora::app {

class Platform {
 public:
  // Prepares the data folder, loads the secrets, opens and migrates the
  // database. Throws DataFolderError or db::DatabaseError.
  Platform(const Settings& settings, const std::filesystem::path& executable);
  ~Platform();

  // Starts SMTP delivery when an SMTP URL is set (not needed by the commands).
  void start_mail_delivery();

  http::Response handle(const http::Request& request);
  // Requests quick enough to run on the I/O thread (see Server::set_inline_filter).
  bool runs_inline(const http::Request& request) const;
  // Requests that wait on outside services (see Server::set_outside_filter).
  bool runs_outside(const http::Request& request) const;

  db::Database& database() { return *database_; }
  auth::AuthService& auth() { return *auth_service_; }
  storage::BucketStore& buckets() { return *buckets_; }
  const storage::SignedLinks& signed_links() const { return *signed_links_; }
  functions::FunctionRegistry& functions() { return *functions_; }
  realtime::ChangeBus& changes() { return changes_; }
  const realtime::RowPolicy& row_policy() const { return row_policy_; }
  const auth::AccessTokens& access_tokens() const { return *access_tokens_; }
  const auth::ApiKeys& api_keys() const { return *api_keys_; }
  mail::Outbox& outbox() { return *outbox_; }
  reseller::ResellerContext& reseller() { return *reseller_; }
  const Settings& settings() const { return settings_; }

 private:
  http::Response route(const http::Request& request);

  Settings settings_;
  Secrets secrets_;
  std::unique_ptr<db::Database> database_;
  std::unique_ptr<auth::ApiKeys> api_keys_;
  std::unique_ptr<auth::AccessTokens> access_tokens_;
  std::unique_ptr<auth::AccountStore> accounts_;
  std::unique_ptr<mail::Outbox> outbox_;
  std::unique_ptr<mail::SmtpDelivery> smtp_;
  std::unique_ptr<auth::AuthService> auth_service_;
  std::unique_ptr<storage::BucketStore> buckets_;
  std::unique_ptr<storage::SignedLinks> signed_links_;
  std::unique_ptr<storage::StorageService> storage_;
  std::unique_ptr<functions::FunctionRegistry> functions_;
  std::shared_ptr<reseller::ResellerContext> reseller_;
  realtime::InProcessChangeBus changes_;
  realtime::RowPolicy row_policy_;
  std::unique_ptr<PageFiles> page_;
};

}  // namespace calvora::app
