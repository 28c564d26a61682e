// What the sales routes share: the reseller context, this module's settings,
// the passwords of accounts created in the last minutes (memory only), one
// lock per sale being worked on, the pages of sales already written, and the
// test-only injected fault.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "backend/auth/rate_limiter.h"
#include "backend/reseller/reseller_context.h"
#include "backend/sales/sales_page_cache.h"
#include "backend/sales/sales_settings.h"

namespace calvora::sales {

// Generated customer passwords, kept in memory until their display window
// ends; never written to the database, a log or a file.
class CredentialVault {
 public:
  void keep(const std::string& sale_id, std::string password, std::chrono::system_clock::time_point until);
  std::optional<std::string> find(const std::string& sale_id, std::chrono::system_clock::time_point now);

 private:
  struct Entry {
    std::string password;
    std::chrono::system_clock::time_point until;
  };
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

// One mutex per sale id while requests work on it, so that repeated requests
// for one sale run its steps one after the other.
class SaleLocks {
 public:
  std::shared_ptr<std::mutex> lock_for(const std::string& sale_id);
  void release(const std::string& sale_id, std::shared_ptr<std::mutex>& held);

 private:
  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<std::mutex>> locks_;
};

struct SalesService {
  SalesService(std::shared_ptr<reseller::ResellerContext> context, SalesSettings settings)
      : context(std::move(context)),
        settings(std::move(settings)),
        pages(static_cast<std::size_t>(this->settings.page_cache_bytes)),
        quotes(this->context->database, "quotes", static_cast<std::size_t>(this->settings.quotes_per_window), kQuoteWindow) {}

  std::shared_ptr<reseller::ResellerContext> context;
  SalesSettings settings;
  CredentialVault credentials;
  SaleLocks locks;
  SalesPageCache pages;
  auth::RateLimiter quotes;  // per reseller
  std::atomic<bool> fault_spent{false};

  // Test hooks only: throws or ends the process when the injected fault names this step.
  void maybe_fault(Step step);
};

}  // namespace calvora::sales
