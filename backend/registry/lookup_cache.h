// A day's memory of lookups, keyed by the cleaned number: results and final
// refusals (not found, closed), never outages. Thread-safe and bounded.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "backend/registry/company_number.h"

namespace calvora::registry {

class LookupCache {
 public:
  using Clock = std::chrono::steady_clock;
  using Outcome = std::variant<nlohmann::json, LookupRefusal>;

  LookupCache(std::chrono::seconds lifetime, std::size_t capacity);

  std::optional<Outcome> find(const std::string& key, Clock::time_point now = Clock::now());
  // Temporary refusals are not kept.
  void keep(const std::string& key, Outcome outcome, Clock::time_point now = Clock::now());

 private:
  struct Entry {
    Outcome outcome;
    Clock::time_point expires;
  };
  void make_room(Clock::time_point now);

  std::chrono::seconds lifetime_;
  std::size_t capacity_;
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace calvora::registry
