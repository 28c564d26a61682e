// Pages of sales already written as JSON, each kept with the revision of its
// scope (cv_reseller_sales_revisions) it was read at. A page is served again
// only at that same revision, so a change of any sale of the scope, by any
// writer, retires it. Bounded in bytes; the least recently used page goes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace calvora::sales {

class SalesPageCache {
 public:
  explicit SalesPageCache(std::size_t budget_bytes) : budget_bytes_(budget_bytes) {}

  std::shared_ptr<const std::string> find(const std::string& scope, std::int64_t page, std::int64_t revision);
  void store(const std::string& scope, std::int64_t page, std::int64_t revision,
             std::shared_ptr<const std::string> body);
  std::size_t bytes() const;

 private:
  using Key = std::pair<std::string, std::int64_t>;
  struct Entry {
    std::int64_t revision;
    std::shared_ptr<const std::string> body;
    std::list<Key>::iterator use;
  };

  void drop(std::map<Key, Entry>::iterator entry);

  std::size_t budget_bytes_;
  mutable std::mutex mutex_;
  std::map<Key, Entry> entries_;
  std::list<Key> uses_;  // most recent first
  std::size_t bytes_ = 0;
};

}  // namespace calvora::sales
