/*
 * Looks up and stores finished pages under a (scope, page) key, with a map for finding them and a
 * list of the same keys for their order of use. Each map entry holds its place in the list, so
 * both must change together. One mutex guards them and the byte count.
 */
#include "backend/sales/sales_page_cache.h"

namespace calvora::sales {

std::shared_ptr<const std::string> SalesPageCache::find(const std::string& scope, std::int64_t page,
                                                        std::int64_t revision) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(Key{scope, page});
  if (found == entries_.end()) return nullptr;
  if (found->second.revision != revision) {
    drop(found);
    return nullptr;
  }
  // Splicing moves the node to the front without invalidating the iterator kept in the entry.
  uses_.splice(uses_.begin(), uses_, found->second.use);
  return found->second.body;
}

void SalesPageCache::store(const std::string& scope, std::int64_t page, std::int64_t revision,
                           std::shared_ptr<const std::string> body) {
  if (!body || body->size() > budget_bytes_) return;
  std::lock_guard lock(mutex_);
  Key key{scope, page};
  if (const auto found = entries_.find(key); found != entries_.end()) {
    // Two readers may build the same page; a page read at an older revision never replaces a newer one.
    if (found->second.revision > revision) return;
    drop(found);
  }
  while (!uses_.empty() && bytes_ + body->size() > budget_bytes_) drop(entries_.find(uses_.back()));
  // The key goes in first because the entry stores uses_.begin() as its own place.
  uses_.push_front(key);
  bytes_ += body->size();
  entries_.emplace(std::move(key), Entry{revision, std::move(body), uses_.begin()});
}

std::size_t SalesPageCache::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

// Callers already hold mutex_; locking it again here would deadlock.
void SalesPageCache::drop(std::map<Key, Entry>::iterator entry) {
  bytes_ -= entry->second.body->size();
  uses_.erase(entry->second.use);
  entries_.erase(entry);
}

}  // namespace calvora::sales
