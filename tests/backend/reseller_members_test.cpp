// The member routes through the function registry, on a real SQLite file:
// registration refusals, the stored row, the notification and its live event,
// the team's e-mail, review on profile changes, and who may call what.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "backend/storage/file_bucket_store.h"
#include "backend/auth/account_store.h"
#include "backend/app/service_declarations.h"
#include "backend/db/migrations.h"
#include "backend/db/sqlite_database.h"
#include "backend/reseller/catalog.h"
#include "backend/app/reseller_function.h"

namespace calvora::reseller {
namespace {

// Accounts read their table when built, so the schema comes first.
std::unique_ptr<db::Database> migrated(std::unique_ptr<db::Database> database) {
  // Taking the database and handing it back lets the fixture open and migrate it within a single
  // member initializer.
  db::apply_migrations(*database, app::service_schema().migrations());
  return database;
}

namespace fs = std::filesystem;

const auth::ApiKeys kKeys("pk-publishable", "sk-service");

nlohmann::json good_profile() {
  return {{"legal_name", "Atelier Durand SAS"}, {"trade_name", ""},        {"address", "12 rue des Lilas"},
          {"postal_code", "69003"},             {"city", "Lyon"},          {"country", "fr"},
          {"company_number", "552081317"},      {"tax_number", ""},        {"legal_representative", "Anne Durand"},
          {"email", " Billing@Durand.example "}, {"phone", "+33 4 00 00 00 00"}, {"contact_name", "Anne Durand"}};
}

// The default argument is built anew for each call, so moving it into the body leaves nothing
// shared between tests.
nlohmann::json registration(nlohmann::json profile = good_profile()) {
  return {{"profile", std::move(profile)}, {"authorized", true}, {"lookup_number", ""},
          {"lookup_country", ""},           {"language", "fr"}};
}

// Runs the reseller function in process. GoogleTest builds a new fixture for each test, so each
// has its own folder, database, accounts and events. Tests create an account with user(), pass the
// token it returns to call(), then check the reply, the tables through database_ or the changes
// gathered in events_.
class ResellerMembersTest : public ::testing::Test {
 protected:
  // Process id and test name keep parallel runs out of each other's folder. The comma expression
  // clears leftovers and creates the folders before SQLite opens its file there.
  ResellerMembersTest()
      : folder_(fs::temp_directory_path() / ("reseller-members-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        database_(migrated((fs::remove_all(folder_), fs::create_directories(folder_ / "outbox"),
                            db::open_sqlite(folder_ / "db.sqlite3")))),
        outbox_(*database_, folder_ / "outbox", "Calvora <no-reply@calvora.local>"),
        accounts_(*database_),
        recovery_(*database_, outbox_, "http://calvora.test", auth::RecoveryLimits{}),
        buckets_(folder_ / "storage"),
        links_("a-signing-secret-of-enough-length-000000"),
        registry_(kKeys, [this](const http::Request& r, auth::SessionCheck) -> std::optional<auth::VerifiedUser> {
          // The map is searched at each request, so accounts added by user() after construction
          // are recognised. An unknown or absent token means no user, which the routes answer with
          // 401.
          const auto found = tokens_.find(auth::bearer_token(r));
          if (found == tokens_.end()) return std::nullopt;
          return found->second;
        }) {
    auto settings = default_reseller_settings();
    // Registration writes to this address, and the tests on mail and on notifications look for it
    // as the recipient.
    settings.team_email = "team@calvora.example";
    context_ = std::make_shared<ResellerContext>(
        ResellerServices{*database_, outbox_, changes_, accounts_, recovery_, buckets_, links_,
                         registry::make_company_registry(*database_, [](const char*) { return std::optional<std::string>(); })},
        ResellerOptions{settings, "http://calvora.test", nullptr});
    app::register_reseller_function(registry_, context_);
    // Keeps a copy of each published change, so that tests can check both what was announced and
    // that a refusal announced nothing.
    changes_.subscribe([this](const std::shared_ptr<const realtime::RowChange>& change) { events_.push_back(*change); });
  }
  // This body runs before the members are destroyed, so the folder is removed while the database
  // is still open, which POSIX systems allow.
  ~ResellerMembersTest() override { fs::remove_all(folder_); }

  // A user with a token; confirmed unless told otherwise.
  std::string user(const std::string& email, bool confirmed = true, bool admin = false) {
    auth::AccountStore accounts(*database_);
    std::string id;
    database_->transaction([&](db::Connection& c) {
      id = accounts.create_user(c, email, "x", nlohmann::json::object(), confirmed, admin,
                                confirmed ? std::nullopt : std::optional<std::string>("t-" + email)).id;
    });
    // Ties the token to the account just stored: a request bearing it acts under the same id as
    // the row. The confirmed flag is only in the database, not in the VerifiedUser.
    tokens_["token-" + email] = auth::VerifiedUser{id, email, "s-" + email, admin, 0};
    return "token-" + email;
  }

  // Holds the raw body beside the parsed one because parsing into nlohmann::json loses the order
  // of the keys.
  struct Reply {
    int status;
    nlohmann::json json;
    std::string body;
  };
  // An empty token sends no authorization header, which is how tests act as an anonymous caller,
  // and a null body sends neither content nor content type. The publishable key goes with every
  // call, so a 401 comes from the missing session.
  Reply call(const std::string& method, const std::string& route, const std::string& token = {},
             const nlohmann::json& body = nullptr) {
    http::Request r;
    r.method = method;
    r.path = "/calvora-reseller" + route;
    r.headers.set("apikey", "pk-publishable");
    if (!token.empty()) r.headers.set("authorization", "Bearer " + token);
    if (!body.is_null()) {
      r.body = body.dump();
      r.headers.set("content-type", "application/json");
    }
    const auto response = registry_.handle(r, r.path);
    // With exceptions turned off, a body that is not JSON gives a discarded value, and the test
    // can still report the status.
    return {response.status, nlohmann::json::parse(response.body, nullptr, false), response.body};
  }
  // The statement must name its count n. COUNT without GROUP BY gives one row even on an empty
  // table, so the result can be dereferenced.
  std::int64_t count(const char* sql) {
    return database_->query_one(db::Query{"count", sql})->integer("n");
  }

  // Members are built in this order and destroyed in reverse. The outbox, accounts, recovery desk
  // and context refer to database_, so it must stand before them; the context also refers to the
  // outbox, change bus, buckets and links. Moving a member above one it uses would hand it a
  // reference to an object not yet built.
  fs::path folder_;
  std::unique_ptr<db::Database> database_;
  mail::Outbox outbox_;
  realtime::InProcessChangeBus changes_;
  auth::AccountStore accounts_;
  auth::RecoveryDesk recovery_;
  storage::FileBucketStore buckets_;
  storage::SignedLinks links_;
  std::map<std::string, auth::VerifiedUser, std::less<>> tokens_;
  functions::FunctionRegistry registry_;
  std::shared_ptr<ResellerContext> context_;
  std::vector<realtime::RowChange> events_;
};

TEST(PurchasePrice, RoundsEachStepHalfUp) {
  struct Case {
    std::int64_t price, discount, commission, expected;
  };
  // Prices are in cents and rates in basis points: 3200 is 32 %, so 120000 / 1.2 = 100000 and 68 %
  // of that is 68000. The last row fixes how the commission is rounded: on its own, 1.5 becomes 2
  // and 3 − 2 = 1, whereas rounding the difference 3 − 1.5 would give 2.
  const Case cases[] = {
      {999, 3200, 250, 552},       // 832.5 → 833, 566.44 → 566, 566 − 14.15 → 552
      {120000, 3200, 0, 68000},    // 68 % of the price excluding VAT
      {120000, 0, 0, 100000},
      {0, 3200, 250, 0},
      {6, 5000, 5000, 1},          // 5 → 2.5 → 3, then 3 − round(1.5) = 1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(purchase_price_cents(c.price, c.discount, c.commission), c.expected) << c.price;
  }
}

TEST_F(ResellerMembersTest, MeBeforeRegistrationHasNoMemberButTheCatalogueInOrder) {
  const auto token = user("ada@example.com");
  const auto reply = call("GET", "/me", token);
  ASSERT_EQ(reply.status, 200) << reply.json;
  // A signed-in user without a registration gets a 200 with these keys absent, not null. Prices
  // depend on a member's own rates, so there are none to show yet.
  EXPECT_FALSE(reply.json.contains("member"));
  EXPECT_FALSE(reply.json.contains("prices"));
  EXPECT_EQ(reply.json["email"], "ada@example.com");
  EXPECT_EQ(reply.json["declaration"]["en"], default_declaration()["en"]);
  // The body keeps the display order (a parsed nlohmann::json sorts its keys).
  std::vector<std::string> order;
  const auto raw = nlohmann::ordered_json::parse(reply.body);
  for (const auto& [code, plan] : raw["catalog"].items()) order.push_back(code);
  EXPECT_EQ(order, (std::vector<std::string>{"start", "pro", "expert"}));
  // Without a session the same route is refused, unlike a session that merely has no member.
  EXPECT_EQ(call("GET", "/me").status, 401);
}

TEST_F(ResellerMembersTest, RegistrationRefusals) {
  const auto unconfirmed = user("new@example.com", false);
  const auto admin = user("admin@calvora.example", true, true);
  struct Case {
    const char* name;
    std::string token;
    nlohmann::json body;
    int status;
    std::string error;
  };
  // Both helpers start from a fresh good profile, so each case has exactly one thing wrong and its
  // message can only be about that.
  auto without = [](const char* key) {
    auto p = good_profile();
    p.erase(key);
    return registration(p);
  };
  auto with = [](const char* key, nlohmann::json value) {
    auto p = good_profile();
    p[key] = std::move(value);
    return registration(p);
  };
  auto unauthorized = registration();
  // The text "true" is not the JSON boolean, and only the boolean counts as consent.
  unauthorized["authorized"] = "true";
  // Each profile case has its own account: were one wrongly accepted, a shared account would
  // answer the following cases with 409 and hide their real outcome. "FRA" fails on length and
  // "F1" on form, hence their different messages. A company number sent as a JSON number counts as
  // missing.
  const Case cases[] = {
      {"anonymous", "", registration(), 401, "Sign in to your reseller account."},
      {"unconfirmed", unconfirmed, registration(), 403, "Confirm your email address before continuing."},
      {"administrator", admin, registration(), 409, "Your reseller account is already registered."},
      {"authorized not true", user("a1@example.com"), unauthorized, 400,
       "Confirm that you are authorised to represent this company."},
      {"missing city", user("a2@example.com"), without("city"), 400, "Missing company field: city"},
      {"blank legal name", user("a3@example.com"), with("legal_name", "   "), 400,
       "Missing company field: legal_name"},
      {"country of three letters", user("a4@example.com"), with("country", "FRA"), 400,
       "Company field too long: country"},
      {"country with a digit", user("a5@example.com"), with("country", "F1"), 400,
       "Invalid country or billing email."},
      {"bad billing email", user("a6@example.com"), with("email", "nobody"), 400, "Invalid country or billing email."},
      {"legal name too long", user("a7@example.com"), with("legal_name", std::string(161, 'x')), 400,
       "Company field too long: legal_name"},
      {"number not a string", user("a8@example.com"), with("company_number", 552081317), 400,
       "Missing company field: company_number"},
  };
  for (const auto& c : cases) {
    const auto reply = call("POST", "/register", c.token, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name << " " << reply.json;
    EXPECT_EQ(reply.json.value("error", ""), c.error) << c.name;
  }
  // The counts cover all cases at once, including the administrator, who is told of an existing
  // registration although no row is stored.
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM cv_reseller_members"), 0) << "a refusal stores nothing";
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM cv_reseller_notifications"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM mail_outbox"), 0);
  EXPECT_TRUE(events_.empty());
}

TEST_F(ResellerMembersTest, PausedRegistrationsAreRefused) {
  // The routes read the settings from the shared context at each request, so changing them after
  // the routes were registered takes effect at once.
  context_->settings.registrations_paused = true;
  const auto reply = call("POST", "/register", user("ada@example.com"), registration());
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(reply.json["error"], "Registrations are temporarily paused. Please try again later.");
}

TEST_F(ResellerMembersTest, RegistrationStoresAPendingResellerNotifiesAndMailsTheTeam) {
  const auto token = user("ada@example.com");
  const auto reply = call("POST", "/register", token, registration());
  ASSERT_EQ(reply.status, 200) << reply.json;
  const auto& member = reply.json["member"];
  EXPECT_EQ(member["status"], "pending");
  EXPECT_EQ(member["role"], "reseller");
  // The terms come from the default settings, not from the request: 32 % discount, no commission
  // and 300000 cents, or 3000.00, of credit.
  EXPECT_EQ(member["discount_bps"], 3200);
  EXPECT_EQ(member["commission_bps"], 0);
  EXPECT_EQ(member["credit_limit_cents"], 300000);
  EXPECT_EQ(member["profile"]["country"], "FR");
  EXPECT_EQ(member["profile"]["email"], "billing@durand.example");

  EXPECT_EQ(call("POST", "/register", token, registration()).json["error"],
            "Your reseller account is already registered.");

  // Checked after the second attempt too, so a single event also proves that the repeated
  // registration announced nothing.
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].table, "cv_reseller_notifications");
  EXPECT_EQ(events_[0].type, "INSERT");
  EXPECT_EQ(events_[0].record["kind"], "registration");
  EXPECT_EQ(events_[0].record["payload"]["company"], "Atelier Durand SAS");
  EXPECT_EQ(events_[0].record["payload"]["email"], "ada@example.com");

  const auto mail = database_->query_one(db::Query{"mail", "SELECT recipient, subject FROM mail_outbox"});
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->text("recipient"), "team@calvora.example");
  EXPECT_NE(mail->text("subject").find("Atelier Durand SAS"), std::string::npos);

  const auto me = call("GET", "/me", token);
  EXPECT_EQ(me.json["member"]["status"], "pending");
  EXPECT_EQ(me.json["prices"].size(), me.json["catalog"].size());
  for (const auto& [code, plan] : me.json["catalog"].items()) {
    // Each plan is priced with the member's own terms, 3200 and 0; a plan listed at 120000 would
    // come out at 68000. The size check above rules out prices for codes that the catalogue lacks.
    EXPECT_EQ(me.json["prices"][code], purchase_price_cents(plan["price"], 3200, 0)) << code;
  }
}

TEST_F(ResellerMembersTest, ProfileChangesAskForReviewOnlyForIdentityFields) {
  const auto token = user("ada@example.com");
  // Signed in but not registered: there is no row to change, and the refusal leaves no
  // notification behind, as the count further down confirms.
  EXPECT_EQ(call("PUT", "/profile", token, {{"profile", good_profile()}}).json["error"],
            "Finish your reseller registration first.");
  ASSERT_EQ(call("POST", "/register", token, registration()).status, 200);
  // Registration leaves the member pending. Only from active can a case show whether a change
  // sends the member back to review.
  database_->execute(db::Query{"activate", "UPDATE cv_reseller_members SET status = 'active'"});

  struct Case {
    const char* key;
    const char* value;
    const char* status_after;
  };
  // The order matters, because the profile keeps the changes of earlier cases and the status
  // carries over. City comes last: once the member is pending, a contact field could no longer be
  // seen to leave it active.
  const Case cases[] = {
      {"phone", "+33 4 11 11 11 11", "active"},
      {"contact_name", "Paul Durand", "active"},
      {"email", "compta@durand.example", "active"},
      {"city", "Villeurbanne", "pending"},
  };
  auto profile = good_profile();
  for (const auto& c : cases) {
    profile[c.key] = c.value;
    const auto reply = call("PUT", "/profile", token, {{"profile", profile}});
    ASSERT_EQ(reply.status, 200) << c.key << " " << reply.json;
    EXPECT_EQ(reply.json["member"]["status"], c.status_after) << c.key;
  }
  // Four accepted changes give four notices, so the team hears of contact details as well, even
  // though they do not ask for review.
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM cv_reseller_notifications WHERE kind = 'company_update'"), 4);

  // A suspended member stays suspended whatever it changes.
  database_->execute(db::Query{"suspend", "UPDATE cv_reseller_members SET status = 'suspended'"});
  // Changes a company field rather than a contact one, and the status still does not move to
  // pending, which would have lifted the suspension.
  profile["legal_name"] = "Durand Group";
  EXPECT_EQ(call("PUT", "/profile", token, {{"profile", profile}}).json["member"]["status"], "suspended");
}

TEST_F(ResellerMembersTest, ProfileChangesAreRateLimited) {
  const auto token = user("ada@example.com");
  ASSERT_EQ(call("POST", "/register", token, registration()).status, 200);
  // Sending an unchanged profile uses up the allowance just the same. Every round must succeed,
  // which shows that the registration before the loop did not count towards it.
  for (std::size_t i = 0; i < kProfileChangesPerWindow; ++i) {
    ASSERT_EQ(call("PUT", "/profile", token, {{"profile", good_profile()}}).status, 200) << i;
  }
  const auto refused = call("PUT", "/profile", token, {{"profile", good_profile()}});
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.json["error"], "Too many changes. Please try again later.");
}

TEST_F(ResellerMembersTest, AdministratorsSeeAnAdminMember) {
  const auto reply = call("GET", "/me", user("admin@calvora.example", true, true));
  ASSERT_EQ(reply.status, 200);
  // No registration was made: the admin flag alone yields this member. It buys nothing, hence no
  // prices.
  EXPECT_EQ(reply.json["member"]["role"], "admin");
  EXPECT_FALSE(reply.json.contains("prices"));
  // The admin member has no company profile to edit, so the route refuses it with 403.
  EXPECT_EQ(call("PUT", "/profile", user("admin2@calvora.example", true, true), {{"profile", good_profile()}}).status,
            403);
}

TEST_F(ResellerMembersTest, OnlyAdministratorsReadTheNotifications) {
  const auto reseller = user("ada@example.com");
  ASSERT_EQ(call("POST", "/register", reseller, registration()).status, 200);
  struct Case {
    const char* name;
    std::string token;
    int status;
  };
  // Having an account, or even a registration, is not enough. Only the caller without a session
  // gets 401; the others are known but lack the right, and all get the same message whatever their
  // state.
  const Case cases[] = {
      {"anonymous", "", 401},
      {"no member", user("bob@example.com"), 403},
      {"unconfirmed", user("new@example.com", false), 403},
      {"pending reseller", reseller, 403},
  };
  for (const auto& c : cases) {
    // Both routes are tried for each caller, so that the retry action cannot be left more open
    // than the list.
    for (const auto& [method, route] : {std::pair{"GET", "/notifications"}, std::pair{"POST", "/notifications/retry"}}) {
      const auto reply = call(method, route, c.token);
      EXPECT_EQ(reply.status, c.status) << c.name << " " << route;
      EXPECT_EQ(reply.json.value("error", ""),
                c.status == 401 ? "Sign in to your reseller account." : "Calvora access required.")
          << c.name;
    }
  }

  const auto admin = user("admin@calvora.example", true, true);
  const auto list = call("GET", "/notifications", admin);
  ASSERT_EQ(list.status, 200) << list.json;
  // The one entry comes from the reseller's registration above; the refused calls added none.
  ASSERT_EQ(list.json["notifications"].size(), 1u);
  EXPECT_EQ(list.json["notifications"][0]["kind"], "registration");
  ASSERT_EQ(list.json["pending_emails"].size(), 1u) << "the team's e-mail has not gone out";
  EXPECT_EQ(list.json["pending_emails"][0]["recipient"], "team@calvora.example");

  // Puts the message directly into the state of one that was given up after 10 attempts, instead
  // of making ten deliveries fail.
  database_->execute(db::Query{"give_up", "UPDATE mail_outbox SET status = 'failed', attempts = 10"});
  const auto retried = call("POST", "/notifications/retry", admin);
  ASSERT_EQ(retried.status, 200);
  EXPECT_EQ(retried.json["requeued"], 1);
  // Requeuing must also reset the counter. A row set to pending with its 10 attempts kept would
  // not match this count.
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM mail_outbox WHERE status = 'pending' AND attempts = 0"), 1);
}

}  // namespace
}  // namespace calvora::reseller
