#include "backend/registry/lookup_cache.h"

#include <algorithm>

namespace calvora::registry {

LookupCache::LookupCache(std::chrono::seconds lifetime, std::size_t capacity)
    : lifetime_(lifetime), capacity_(std::max<std::size_t>(capacity, 1)) {}

std::optional<LookupCache::Outcome> LookupCache::find(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  if (found->second.expires <= now) {
    entries_.erase(found);
    return std::nullopt;
  }
  return found->second.outcome;
}

void LookupCache::keep(const std::string& key, Outcome outcome, Clock::time_point now) {
  if (const auto* refusal = std::get_if<LookupRefusal>(&outcome); refusal && refusal->temporary) return;
  std::lock_guard lock(mutex_);
  if (!entries_.contains(key)) make_room(now);
  entries_.insert_or_assign(key, Entry{std::move(outcome), now + lifetime_});
}

// Expired entries go first; when all are fresh, the one closest to expiry.
void LookupCache::make_room(Clock::time_point now) {
  if (entries_.size() < capacity_) return;
  std::erase_if(entries_, [now](const auto& item) { return item.second.expires <= now; });
  if (entries_.size() < capacity_) return;
  const auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
    return a.second.expires < b.second.expires;
  });
  entries_.erase(oldest);
}

}  // namespace calvora::registry
