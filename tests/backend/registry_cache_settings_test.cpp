// The day cache of lookups and the registry settings.
#include <gtest/gtest.h>

#include <utility>

#include "backend/registry/lookup_cache.h"
#include "backend/registry/registry_settings.h"
#include "tests/backend/scratch_database.h"

namespace calvora::registry {
namespace {

using namespace std::chrono_literals;

// Time is passed in, so the test moves a day ahead without sleeping. Entries kept at start are
// found at start + 23h, and the end of the lifetime is exclusive: at exactly start + 24h the entry
// is gone.
TEST(LookupCache, KeepsResultsAndFinalRefusalsForTheirLifetime) {
  testing_support::ScratchDatabase database("lookup-cache");
  LookupCache cache(*database, 24h, 10);
  const auto start = LookupCache::Clock::now();
  // An outcome is either the registry's JSON or a LookupRefusal. Both kinds share one key space,
  // and find gives back whichever was kept.
  cache.keep("404833048", nlohmann::json{{"legal_name", "A"}}, start);
  cache.keep("7740001454", LookupRefusal{"not found"}, start);
  // The second member marks the refusal as temporary. Looking it up at the very instant it was
  // kept shows that it was not held at all, rather than held and expired.
  cache.keep("DE136695976", LookupRefusal{"busy", true}, start);

  EXPECT_TRUE(cache.find("404833048", start + 23h));
  EXPECT_TRUE(cache.find("7740001454", start + 23h));
  EXPECT_FALSE(cache.find("DE136695976", start)) << "an outage is asked again";
  EXPECT_FALSE(cache.find("404833048", start + 24h)) << "a day later the registry is asked again";
}

// Stamps one second apart leave no doubt about which entry is oldest: with room for 2, keeping "c"
// pushes out "a". The lookups stay far inside 24h, so a miss here can only come from the capacity.
TEST(LookupCache, StaysWithinItsCapacity) {
  testing_support::ScratchDatabase database("lookup-cache");
  LookupCache cache(*database, 24h, 2);
  const auto start = LookupCache::Clock::now();
  cache.keep("a", nlohmann::json(1), start);
  cache.keep("b", nlohmann::json(2), start + 1s);
  cache.keep("c", nlohmann::json(3), start + 2s);
  EXPECT_FALSE(cache.find("a", start + 3s)) << "the oldest entry made room";
  EXPECT_TRUE(cache.find("b", start + 3s));
  EXPECT_TRUE(cache.find("c", start + 3s));
}

// Two caches on one database stand for two server processes.
TEST(LookupCache, WhatOneKeepsTheOtherFindsAndADamagedEntryIsAskedAgain) {
  testing_support::ScratchDatabase database("lookup-cache");
  LookupCache here(*database, 24h, 10);
  LookupCache there(*database, 24h, 10);
  const auto start = LookupCache::Clock::now();
  here.keep("404833048", nlohmann::json{{"legal_name", "A"}}, start);
  here.keep("7740001454", LookupRefusal{"not found"}, start);
  // The second cache never had keep called on it, so this hit must come through the shared
  // database and not from memory of its own.
  const auto result = there.find("404833048", start + 1s);
  ASSERT_TRUE(result);
  EXPECT_EQ(std::get<nlohmann::json>(*result)["legal_name"], "A");
  const auto refusal = there.find("7740001454", start + 1s);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(std::get<LookupRefusal>(*refusal).message, "not found");
  EXPECT_FALSE(std::get<LookupRefusal>(*refusal).temporary);

  (*database).execute({"damage", "UPDATE registry_lookups SET result = '{broken' WHERE number_key = '404833048'"});
  // The stored text no longer parses as JSON. It has to read as a miss, not as an exception, so
  // that the caller goes back to the registry.
  EXPECT_FALSE(there.find("404833048", start + 2s));
  // Keeping the number again replaces the damaged row under the same key, and the other cache then
  // reads "B".
  here.keep("404833048", nlohmann::json{{"legal_name", "B"}}, start + 3s);
  EXPECT_EQ(std::get<nlohmann::json>(*there.find("404833048", start + 4s))["legal_name"], "B");
}

TEST(RegistrySettings, DefaultsAndBadValues) {
  const auto none = registry_settings_from([](const char*) { return std::optional<std::string>(); });
  EXPECT_EQ(none.france_url, kFranceDefaultUrl);
  EXPECT_EQ(none.gleif_url, kGleifDefaultUrl);
  EXPECT_EQ(none.total_timeout, kDefaultTotalTimeout);

  const auto set = registry_settings_from([](const char* name) -> std::optional<std::string> {
    // Wrapping the name in a string_view compares characters; two const char* would compare
    // addresses.
    if (std::string_view(name) == kViesUrlSetting) return "http://127.0.0.1:9/vies/";
    if (std::string_view(name) == kTimeoutSetting) return "2";
    return std::nullopt;
  });
  EXPECT_EQ(set.vies_url, "http://127.0.0.1:9/vies") << "a trailing slash is dropped";
  EXPECT_EQ(set.total_timeout, 2s);

  // Each value is tried alone while the other settings are unset, so the error can only come from
  // that one. The last two show that the timeout has a limit at both ends.
  const std::pair<const char*, const char*> bad[] = {
      {kFranceUrlSetting, "file:///etc/passwd"}, {kPolandUrlSetting, "ftp://x"}, {kGleifUrlSetting, "http://a b"},
      {kLookupLimitSetting, "-1"},               {kLookupLimitSetting, "ten"},   {kTimeoutSetting, "0"},
      {kTimeoutSetting, "3600"},
  };
  for (const auto& [setting, value] : bad) {
    try {
      registry_settings_from([&](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == setting) return value;
        return std::nullopt;
      });
      ADD_FAILURE() << setting << "=" << value << " was accepted";
    } catch (const std::invalid_argument& error) {
      // The message must name the setting, so that whoever starts the server knows which one to
      // correct.
      EXPECT_NE(std::string(error.what()).find(setting), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace calvora::registry
