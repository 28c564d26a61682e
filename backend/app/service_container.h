// The service container: everything one server process holds, wired
// together (the database, auth, storage, functions, mail, the change bus and
// the reseller service), plus the one router that resolves each request by
// service prefix and applies CORS. main() and the commands only build this
// and call it.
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
#include "backend/http/placement.h"
#include "backend/mail/outbox.h"
#include "backend/mail/smtp_delivery.h"
#include "backend/realtime/change_bus.h"
#include "backend/realtime/row_access.h"
#include "backend/reseller/reseller_context.h"
#include "backend/storage/bucket_store.h"
#include "backend/storage/signed_links.h"
#include "backend/storage/storage_service.h"

namespace calvora::app {

class ServiceContainer {
 public:
  // Prepares the data folder, loads the secrets, opens and migrates the
  // database. Throws DataFolderError or db::DatabaseError.
  ServiceContainer(const Settings& settings, const std::filesystem::path& executable);
  ~ServiceContainer();

  // Starts SMTP delivery when an SMTP URL is set (not needed by the commands).
  void start_mail_delivery();

  // Resolves the request once: its handler, where that runs (a functions
  // route says; everything else takes the handler pool) and the CORS headers.
  http::RoutedRequest route(const http::Request& request) const;
  // Routes and runs the request on the calling thread.
  http::Response handle(const http::Request& request) const { return route(request).run(request); }

  db::Database& database() { return *database_; }
  auth::AuthService& auth() { return *auth_service_; }
  storage::BucketStore& buckets() { return *buckets_; }
  const storage::SignedLinks& signed_links() const { return *signed_links_; }
  functions::FunctionRegistry& functions() { return *functions_; }
  realtime::ChangeBus& changes() { return *changes_; }
  const realtime::RowPolicy& row_policy() const { return row_policy_; }
  const auth::AccessTokens& access_tokens() const { return *access_tokens_; }
  const auth::ApiKeys& api_keys() const { return *api_keys_; }
  mail::Outbox& outbox() { return *outbox_; }
  reseller::ResellerContext& reseller() { return *reseller_; }
  const Settings& settings() const { return settings_; }

 private:
  http::Response serve(const http::Request& request) const;

  Settings settings_;
  Secrets secrets_;
  std::unique_ptr<db::Database> database_;
  // In memory on SQLite; across processes through LISTEN/NOTIFY on PostgreSQL.
  std::unique_ptr<realtime::ChangeBus> changes_;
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
  realtime::RowPolicy row_policy_;
  std::unique_ptr<PageFiles> page_;
};

}  // namespace calvora::app
