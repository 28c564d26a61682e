/*
 * Checks the steps between a client's realtime frame and the row changes it may see. A frame is
 * decoded from a five-item array, a requested binding is parsed into a filter, a row change is
 * matched against that filter, and a row policy decides separately whether the user may receive
 * it. Matching only reflects what the client asked for, so a matching binding grants no access by
 * itself. Most cases are parameterised tables that share one sample change, an update of a sale.
 */
#include <gtest/gtest.h>

#include "backend/app/service_declarations.h"
#include "backend/realtime/phoenix_message.h"
#include "backend/realtime/postgres_binding.h"
#include "backend/realtime/row_access.h"

namespace calvora::realtime {
namespace {

using nlohmann::json;

const char* kAlice = "6f1c0a52-0000-4000-8000-000000000001";
const char* kBob = "6f1c0a52-0000-4000-8000-000000000002";

// The amount is a JSON number, not text, which the numeric filter cases need. The reseller id is
// the one value that varies, so the same row can belong to either user.
RowChange sales_update(const char* reseller) {
  return {"public", "cv_reseller_sales", "UPDATE", {{"id", "s1"}, {"reseller_id", reseller}, {"amount_cents", 1200}}, nullptr, ""};
}

struct BindingCase {
  const char* name;
  json requested_binding;
  bool matches;  // against sales_update(kAlice)
};

class BindingMatchTest : public ::testing::TestWithParam<BindingCase> {};

// The id 7 plays no part in matching. Parsing is asserted first because the binding is
// dereferenced on the next line.
TEST_P(BindingMatchTest, MatchesOnlyWhatItAsks) {
  const auto parsed = parse_binding(GetParam().requested_binding, 7);
  ASSERT_TRUE(parsed.binding) << parsed.error;
  EXPECT_EQ(binding_matches(*parsed.binding, sales_update(kAlice)), GetParam().matches);
}

// Numbers are compared by value: 1200 is above 999 and not below 13, while as text "1200" would
// sort before both. A filter on a column the row lacks matches nothing instead of being ignored,
// and a binding without a table covers its whole schema. The case names become test names, so they
// must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Bindings, BindingMatchTest,
    ::testing::Values(
        BindingCase{"own_filter", {{"event", "UPDATE"}, {"schema", "public"}, {"table", "cv_reseller_sales"}, {"filter", std::string("reseller_id=eq.") + kAlice}}, true},
        BindingCase{"other_filter", {{"event", "UPDATE"}, {"schema", "public"}, {"table", "cv_reseller_sales"}, {"filter", std::string("reseller_id=eq.") + kBob}}, false},
        BindingCase{"any_event", {{"event", "*"}, {"schema", "public"}, {"table", "cv_reseller_sales"}}, true},
        BindingCase{"lower_case_event", {{"event", "update"}, {"schema", "public"}, {"table", "cv_reseller_sales"}}, true},
        BindingCase{"insert_only", {{"event", "INSERT"}, {"schema", "public"}, {"table", "cv_reseller_sales"}}, false},
        BindingCase{"other_table", {{"event", "*"}, {"schema", "public"}, {"table", "cv_reseller_notifications"}}, false},
        BindingCase{"whole_schema", {{"event", "*"}, {"schema", "public"}}, true},
        BindingCase{"other_schema", {{"event", "*"}, {"schema", "private"}}, false},
        BindingCase{"numeric_gt", {{"event", "*"}, {"schema", "public"}, {"filter", "amount_cents=gt.999"}}, true},
        BindingCase{"numeric_not_text_order", {{"event", "*"}, {"schema", "public"}, {"filter", "amount_cents=lt.13"}}, false},
        BindingCase{"neq", {{"event", "*"}, {"schema", "public"}, {"filter", "id=neq.s1"}}, false},
        BindingCase{"in_list", {{"event", "*"}, {"schema", "public"}, {"filter", "id=in.(s0,s1)"}}, true},
        BindingCase{"missing_column", {{"event", "*"}, {"schema", "public"}, {"filter", "nothing=eq.s1"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BindingParse, RejectsWhatCannotBeHonoured) {
  // A request that can't be met exactly is refused whole, since dropping just the bad filter would
  // send the client more rows than it asked for. The rows cover a wrong JSON type, an absent or
  // unknown event, a schema that isn't text, an unsupported operator, a filter without an operator
  // and a list without brackets.
  const json bad[] = {
      json::array(),
      {{"schema", "public"}},
      {{"event", "TRUNCATE"}, {"schema", "public"}},
      {{"event", "*"}, {"schema", 5}},
      {{"event", "*"}, {"schema", "public"}, {"filter", "id=like.s%"}},
      {{"event", "*"}, {"schema", "public"}, {"filter", "id"}},
      {{"event", "*"}, {"schema", "public"}, {"filter", "id=in.s1"}},
  };
  for (const auto& requested_binding : bad) EXPECT_FALSE(parse_binding(requested_binding, 1).binding) << requested_binding.dump();
}

TEST(BindingParse, EchoesTheClientBindingWithItsId) {
  const json requested_binding = {{"event", "INSERT"}, {"schema", "public"}, {"table", "todos"}, {"filter", "user_id=eq.5"}};
  const auto parsed = parse_binding(requested_binding, 100000);
  ASSERT_TRUE(parsed.binding);
  // The echo must be the client's own object with nothing but the id added, so the expected value
  // is built from the request rather than written out again.
  auto expected = requested_binding;
  expected["id"] = 100000;
  EXPECT_EQ(parsed.binding->echo, expected);
}

struct AccessCase {
  const char* name;
  RowChange change;
  bool alice;  // a reseller
  bool admin;  // an administrator
};

class RowAccessTest : public ::testing::TestWithParam<AccessCase> {};

// Alice's id equals the reseller_id of her rows, which is what ownership is tested on. The
// administrator differs in the flag and owns none of the rows.
TEST_P(RowAccessTest, DecidedOnTheServer) {
  const auth::VerifiedUser alice{kAlice, "a@example.com", "s-a", false, 0};
  const auth::VerifiedUser admin{"admin-id", "boss@example.com", "s-b", true, 0};
  // The rules as the server registers them from the modules that own the tables.
  const auto policy = app::service_row_policy();
  EXPECT_EQ(policy.may_receive(alice, GetParam().change), GetParam().alice);
  EXPECT_EQ(policy.may_receive(admin, GetParam().change), GetParam().admin);
}

// Access is narrow on both sides: a reseller receives updates of her own sales but not inserts,
// and an administrator receives the notification but not the sales. A sale without a reseller_id
// goes to nobody. Neither does a row from another schema, or from auth_users even when it is the
// user's own, so a table needs a rule before its rows are sent.
INSTANTIATE_TEST_SUITE_P(
    Rows, RowAccessTest,
    ::testing::Values(
        AccessCase{"own_sale", sales_update(kAlice), true, false},
        AccessCase{"other_sale", sales_update(kBob), false, false},
        AccessCase{"sale_insert", {"public", "cv_reseller_sales", "INSERT", {{"reseller_id", kAlice}}, nullptr, ""}, false, false},
        AccessCase{"sale_without_owner", {"public", "cv_reseller_sales", "UPDATE", {{"id", "s1"}}, nullptr, ""}, false, false},
        AccessCase{"notification", {"public", "cv_reseller_notifications", "INSERT", {{"reseller_id", kAlice}}, nullptr, ""}, false, true},
        AccessCase{"other_schema", {"audit", "cv_reseller_sales", "UPDATE", {{"reseller_id", kAlice}}, nullptr, ""}, false, false},
        AccessCase{"other_table", {"public", "auth_users", "UPDATE", {{"id", kAlice}}, nullptr, ""}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct FrameCase {
  const char* name;
  const char* text;
  bool valid;
};

class FrameDecodeTest : public ::testing::TestWithParam<FrameCase> {};

// Bad input gives an empty result and not an exception, including text that isn't complete JSON.
TEST_P(FrameDecodeTest, ArraysOfFiveOnly) {
  EXPECT_EQ(decode_message(GetParam().text, FrameFormat::array).has_value(), GetParam().valid);
}

// Each refused frame breaks one rule: exactly five items in an array, a payload that is an object,
// and refs that are text or null. The object form carries the same kind of data but is refused
// because the array format was asked for.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameDecodeTest,
    ::testing::Values(FrameCase{"heartbeat", R"([null,"7","phoenix","heartbeat",{}])", true},
                      FrameCase{"join", R"(["6","6","realtime:x","phx_join",{"config":{}}])", true},
                      FrameCase{"four_fields", R"([null,"7","phoenix","heartbeat"])", false},
                      FrameCase{"object", R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"1"})", false},
                      FrameCase{"payload_not_object", R"([null,"7","phoenix","heartbeat",[]])", false},
                      FrameCase{"ref_object", R"([null,{},"phoenix","heartbeat",{}])", false},
                      FrameCase{"not_json", R"([null,"7",)", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameEncode, RepliesEchoRefsAsArrays) {
  const auto heartbeat = decode_message(R"([null,"7","phoenix","heartbeat",{}])", FrameFormat::array);
  ASSERT_TRUE(heartbeat);
  // Both sides are parsed before comparing, so spacing and key order don't matter. The null join
  // ref must come back as null and the ref "7" as text, because the client pairs a reply with its
  // request by them.
  EXPECT_EQ(json::parse(encode_message(reply_ok(*heartbeat), FrameFormat::array)),
            json::parse(R"([null,"7","phoenix","phx_reply",{"status":"ok","response":{}}])"));
}

}  // namespace
}  // namespace calvora::realtime
