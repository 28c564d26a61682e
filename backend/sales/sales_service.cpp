/*
 * Implements the in-memory state behind a sale: passwords that expire, one lock per sale, and the
 * injected test fault. The vault and the lock table each guard their map with their own mutex.
 */
#include "backend/sales/sales_service.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace calvora::sales {

namespace {
constexpr int kInjectedCrashExitCode = 86;
}

void CredentialVault::keep(const std::string& sale_id, std::string password, std::chrono::system_clock::time_point until) {
  std::lock_guard lock(mutex_);
  entries_[sale_id] = Entry{std::move(password), until};
}

std::optional<std::string> CredentialVault::find(const std::string& sale_id, std::chrono::system_clock::time_point now) {
  std::lock_guard lock(mutex_);
  // Every lookup first clears all expired passwords, not just this sale's; one whose until equals
  // now is already gone.
  for (auto it = entries_.begin(); it != entries_.end();) {
    it = it->second.until <= now ? entries_.erase(it) : std::next(it);
  }
  const auto found = entries_.find(sale_id);
  if (found == entries_.end()) return std::nullopt;
  return found->second.password;
}

std::shared_ptr<std::mutex> SaleLocks::lock_for(const std::string& sale_id) {
  std::lock_guard lock(mutex_);
  // The table holds weak pointers, so a mutex lives only while some request holds it.
  auto& slot = locks_[sale_id];
  auto held = slot.lock();
  if (!held) {
    held = std::make_shared<std::mutex>();
    slot = held;
  }
  return held;
}

// The caller must have unlocked the sale's mutex first, since dropping the last reference destroys
// it. Resetting under mutex_ keeps lock_for from reviving the entry before it is erased.
void SaleLocks::release(const std::string& sale_id, std::shared_ptr<std::mutex>& held) {
  std::lock_guard lock(mutex_);
  held.reset();
  const auto found = locks_.find(sale_id);
  if (found != locks_.end() && found->second.expired()) locks_.erase(found);
}

void SalesService::maybe_fault(Step step) {
  if (!settings.fault || settings.fault->step != step) return;
  if (settings.fault->mode == FaultMode::crash) {
    std::fprintf(stderr, "calvora-backend: injected crash at step %s\n", step_name(step));
    std::fflush(stderr);
    std::_Exit(kInjectedCrashExitCode);
  }
  // The exchange lets a single call fail, so a retry gets past the step.
  if (!fault_spent.exchange(true)) throw std::runtime_error(std::string("injected failure at step ") + step_name(step));
}

}  // namespace calvora::sales
