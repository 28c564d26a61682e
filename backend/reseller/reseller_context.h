// What the reseller routes share: the platform pieces they write to and the
// service's settings. One instance per server, held by every route.
#pragma once

#include <chrono>
#include <string>

#include "backend/auth/account_store.h"
#include "backend/auth/rate_limiter.h"
#include "backend/db/database.h"
#include "backend/mail/outbox.h"
#include "backend/realtime/change_bus.h"
#include "backend/registry/company_registry.h"
#include "backend/storage/bucket_store.h"
#include "backend/storage/signed_links.h"
#include "backend/reseller/reseller_settings.h"

namespace calvora::reseller {

// Profile changes per member, per window.
constexpr std::size_t kProfileChangesPerWindow = 10;
constexpr std::chrono::seconds kProfileChangeWindow{3600};

struct ResellerContext {
  ResellerContext(db::Database& database, mail::Outbox& outbox, realtime::ChangeBus& changes,
                  ResellerSettings settings, std::string site_url)
      : database(database),
        outbox(outbox),
        changes(changes),
        settings(std::move(settings)),
        site_url(std::move(site_url)) {}

  db::Database& database;
  mail::Outbox& outbox;
  realtime::ChangeBus& changes;
  ResellerSettings settings;
  std::string site_url;  // links in e-mails
  auth::RateLimiter profile_changes{kProfileChangesPerWindow, kProfileChangeWindow};

  // Set by the platform after construction; unit tests that do not need them leave them empty.
  auth::AccountStore* accounts = nullptr;            // customer product accounts are auth users
  storage::BucketStore* buckets = nullptr;           // receipts, invoices, the product installer
  const storage::SignedLinks* signed_links = nullptr;  // the product download link
  std::filesystem::path storage_root;  // the bucket folders, for listing the product installers
  std::shared_ptr<registry::CompanyRegistry> registry = registry::make_company_registry(
      [](const char*) { return std::optional<std::string>(); });
  // The environment, for modules that read their own settings.
  registry::SettingLookup environment = [](const char*) { return std::optional<std::string>(); };
};

}  // namespace calvora::reseller
