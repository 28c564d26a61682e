// What the reseller routes share: the platform pieces they write to and the
// service's settings. One instance per server, built once with everything it
// needs and held by every route.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "backend/auth/account_store.h"
#include "backend/auth/rate_limiter.h"
#include "backend/auth/recovery_desk.h"
#include "backend/db/database.h"
#include "backend/mail/outbox.h"
#include "backend/realtime/change_bus.h"
#include "backend/registry/company_registry.h"
#include "backend/reseller/reseller_settings.h"
#include "backend/storage/bucket_store.h"
#include "backend/storage/signed_links.h"

namespace calvora::reseller {

// Profile changes per member, per window.
constexpr std::size_t kProfileChangesPerWindow = 10;
constexpr std::chrono::seconds kProfileChangeWindow{3600};

// The platform services the reseller and sales routes use.
struct ResellerServices {
  db::Database& database;
  mail::Outbox& outbox;
  realtime::ChangeBus& changes;
  auth::AccountStore& accounts;           // customer product accounts are auth users
  auth::RecoveryDesk& recovery;           // reset links and their limits, shared with /auth/v1/recover
  storage::BucketStore& buckets;          // receipts, invoices, the product installer
  const storage::SignedLinks& signed_links;  // the product download link
  std::shared_ptr<registry::CompanyRegistry> registry;
};

// The settings of the service, read once at start-up.
struct ResellerOptions {
  ResellerSettings settings;
  std::string site_url;  // links in e-mails
  // The environment, for modules that read their own settings; empty: every setting at its default.
  registry::SettingLookup environment;
  bool test_hooks = false;  // the server runs for tests (see app::Settings::test_hooks)
};

struct ResellerContext {
  ResellerContext(const ResellerServices& services, ResellerOptions options)
      : database(services.database),
        outbox(services.outbox),
        changes(services.changes),
        accounts(services.accounts),
        recovery(services.recovery),
        buckets(services.buckets),
        signed_links(services.signed_links),
        registry(services.registry),
        settings(std::move(options.settings)),
        site_url(std::move(options.site_url)),
        environment(options.environment ? std::move(options.environment)
                                        : [](const char*) { return std::optional<std::string>(); }),
        test_hooks(options.test_hooks) {}

  db::Database& database;
  mail::Outbox& outbox;
  realtime::ChangeBus& changes;
  auth::AccountStore& accounts;
  auth::RecoveryDesk& recovery;
  storage::BucketStore& buckets;
  const storage::SignedLinks& signed_links;
  const std::shared_ptr<registry::CompanyRegistry> registry;
  ResellerSettings settings;
  std::string site_url;
  registry::SettingLookup environment;
  bool test_hooks;
  auth::RateLimiter profile_changes{database, "profile_changes", kProfileChangesPerWindow, kProfileChangeWindow};
};

}  // namespace calvora::reseller
