/*
 * Pins down the edges of two account rules: which ban durations are accepted and which metadata
 * changes are allowed.
 */
#include <gtest/gtest.h>

#include "backend/auth/admin_api.h"
#include "backend/auth/user_changes.h"
#include "backend/http/api_error.h"

namespace calvora::auth {
namespace {

TEST(BanDuration, ReadsGoDurationsWithinTheLongestBan) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> seconds;
  };
  // The limit itself passes, 876000 * 3600 = 3153600000 seconds, and one hour more is refused. A
  // fraction of a second rounds up (500ms gives 1), a unit is required, and zero, negative or
  // space-padded texts are refused.
  const Case cases[] = {
      {"24h", 86400},       {"1h30m", 5400},       {"90s", 90},          {"1.5h", 5400},
      {"876000h", kMaxBanSeconds},                 {"500ms", 1},         {"876001h", std::nullopt},
      {"", std::nullopt},   {"0s", std::nullopt},  {"h", std::nullopt},  {"24", std::nullopt},
      {"24d", std::nullopt}, {"-1h", std::nullopt}, {"1h ", std::nullopt}, {"99999999999999h", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ban_duration(c.text), c.seconds) << c.text;
}

TEST(UserMetadata, KeysThatCouldPassForRolesOrStatusStayOut) {
  for (const char* key : {"role", "calvora_role", "ROLE", "member_status", "Status", "is_admin", "Administrator",
                          "calvora", "calvoraTier"}) {
    EXPECT_TRUE(reserved_metadata_key(key)) << key;
  }
  // The empty key is not reserved.
  for (const char* key : {"display_name", "reseller_registration", "company", "phone_hint", ""}) {
    EXPECT_FALSE(reserved_metadata_key(key)) << key;
  }
}

TEST(UserMetadata, MergesSetsAndRemovesAndRefusesWithoutChanging) {
  const nlohmann::json current{{"a", 1}, {"b", {{"deep", true}}}};
  // A null in the change removes the key; it is not stored as null.
  EXPECT_EQ(merged_metadata(current, {{"b", nullptr}, {"c", "x"}}), (nlohmann::json{{"a", 1}, {"c", "x"}}));
  EXPECT_EQ(merged_metadata(current, nlohmann::json::object()), current);
  // One reserved key refuses the whole change, although "c" alone would be fine.
  EXPECT_THROW(merged_metadata(current, {{"c", 1}, {"role", "admin"}}), http::ApiError);
  EXPECT_THROW(merged_metadata(current, nlohmann::json::array()), http::ApiError);
  // The value alone has kMaxUserMetadataBytes characters, so key and punctuation take the JSON
  // text past that size.
  EXPECT_THROW(merged_metadata(current, {{"blob", std::string(kMaxUserMetadataBytes, 'x')}}), http::ApiError);
}

}  // namespace
}  // namespace calvora::auth
