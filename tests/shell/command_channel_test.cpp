/*
 * These tests drive CommandChannel through its two steps. authorize takes a request head and
 * yields either a ChannelReply that refuses it or a pointer to a Command in the table, and run
 * calls that command's handler and turns the outcome into a reply. The refusal and acceptance
 * suites start from a head that passes and apply one change, so a differing result can be traced
 * to that change. The outcome suite skips authorize and calls run directly, while a later test
 * takes both steps in order to see what reaches the handler.
 */
#include "shell/bridge/command_channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace calvora::bridge {
namespace {

constexpr std::string_view kOrigin = "calvora://app";
// The token repeats one character, so the 63-character and 65-character variants below differ from
// it in length alone. A comparison that stopped at the shorter length would accept them.
const std::string kToken(64, 'c');

// Builds the head that authorize accepts. It leaves origin unset, and the same_origin_post case
// passes it unchanged, so a request without an origin is accepted while one without a referer is
// refused.
ChannelRequestHead good_head(std::string path = "/__ipc/save_document") {
  ChannelRequestHead head;
  head.from_own_view = true;
  head.method = "POST";
  head.path = std::move(path);
  head.referer = "calvora://app/index.html";
  // The referer stands both here and in head.referer. The referer cases change only the field, so
  // their refusals show that this header entry does not make up for a missing or foreign field.
  head.headers = {{"x-calvora-bridge", kToken},
                  {"content-type", "application/json"},
                  {"referer", "calvora://app/index.html"}};
  return head;
}

class CommandChannelTest : public ::testing::Test {
 protected:
  // channel_ is already built from table_ when this body runs, so the commands are added
  // afterwards. Tests that find them depend on the channel seeing additions made after its
  // construction.
  CommandChannelTest() {
    // The handler keeps a copy of the call, so a test can look at the body and headers after run
    // has returned. It captures this, which ties the table entry to the life of the fixture.
    table_.add("save_document", RunsOn::worker, [this](const CommandCall& call) -> Result<nlohmann::json> {
      calls_.push_back(call);
      return nlohmann::json(true);
    });
    table_.add("open_external", RunsOn::main_thread,
               [](const CommandCall&) -> Result<nlohmann::json> { return nlohmann::json(nullptr); });
  }

  // Declaration order matters: table_ must exist before channel_ is built from it, and reverse
  // destruction order keeps it alive until channel_ is gone.
  CommandTable table_;
  std::vector<CommandCall> calls_;
  CommandChannel channel_{table_, std::string(kOrigin), kToken};
};

// One way to spoil a good head. text_part is searched for within the body, and an empty text_part
// matches any body, which leaves the status and content type as the real checks in those rows.
struct RefusalCase {
  std::string label;
  std::function<void(ChannelRequestHead&)> change;
  int status;
  std::string text_part;
};

class CommandChannelRefusalTest : public CommandChannelTest, public ::testing::WithParamInterface<RefusalCase> {};

// The ASSERT on the variant has to come before std::get, which would throw if authorize had
// accepted the head.
TEST_P(CommandChannelRefusalTest, RefusesAndFindsNoCommand) {
  auto head = good_head();
  GetParam().change(head);
  const auto decision = channel_.authorize(head);
  ASSERT_TRUE(std::holds_alternative<ChannelReply>(decision));
  const auto& reply = std::get<ChannelReply>(decision);
  EXPECT_EQ(reply.status, GetParam().status);
  EXPECT_NE(reply.body.find(GetParam().text_part), std::string::npos) << reply.body;
  EXPECT_EQ(reply.content_type, "text/plain; charset=utf-8");
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CommandChannelRefusalTest,
    ::testing::Values(
        RefusalCase{"foreign_view", [](auto& h) { h.from_own_view = false; }, 403, "Forbidden"},
        RefusalCase{"get", [](auto& h) { h.method = "GET"; }, 403, "Forbidden"},
        RefusalCase{"lower_case_post", [](auto& h) { h.method = "post"; }, 403, "Forbidden"},
        RefusalCase{"foreign_origin", [](auto& h) { h.origin = "http://127.0.0.1:8080"; }, 403, "Forbidden"},
        RefusalCase{"opaque_origin", [](auto& h) { h.origin = "null"; }, 403, "Forbidden"},
        RefusalCase{"sibling_host_origin", [](auto& h) { h.origin = "calvora://other"; }, 403, "Forbidden"},
        RefusalCase{"missing_referer", [](auto& h) { h.referer.reset(); }, 403, "Forbidden"},
        RefusalCase{"foreign_referer", [](auto& h) { h.referer = "http://127.0.0.1:8080/evil.html"; }, 403,
                    "Forbidden"},
        RefusalCase{"look_alike_referer", [](auto& h) { h.referer = "calvora://app.evil/index.html"; }, 403,
                    "Forbidden"},
        RefusalCase{"origin_as_referer", [](auto& h) { h.referer = "calvora://app"; }, 403, "Forbidden"},
        RefusalCase{"missing_token", [](auto& h) { h.headers.erase("x-calvora-bridge"); }, 403, "Forbidden"},
        RefusalCase{"wrong_token", [](auto& h) { h.headers["x-calvora-bridge"] = std::string(64, 'd'); }, 403,
                    "Forbidden"},
        RefusalCase{"token_prefix", [](auto& h) { h.headers["x-calvora-bridge"] = std::string(63, 'c'); }, 403,
                    "Forbidden"},
        RefusalCase{"token_with_suffix", [](auto& h) { h.headers["x-calvora-bridge"] = kToken + "c"; }, 403,
                    "Forbidden"},
        RefusalCase{"empty_token", [](auto& h) { h.headers["x-calvora-bridge"] = ""; }, 403, "Forbidden"},
        RefusalCase{"not_the_channel", [](auto& h) { h.path = "/index.html"; }, 404, ""},
        RefusalCase{"channel_without_slash", [](auto& h) { h.path = "/__ipc"; }, 404, ""},
        RefusalCase{"unknown_name", [](auto& h) { h.path = "/__ipc/nope"; }, 404, "Unknown command"},
        RefusalCase{"name_in_other_case", [](auto& h) { h.path = "/__ipc/Save_document"; }, 404, "Unknown command"},
        RefusalCase{"empty_name", [](auto& h) { h.path = "/__ipc/"; }, 404, "Unknown command"},
        RefusalCase{"name_with_slash", [](auto& h) { h.path = "/__ipc/save_document/"; }, 404, "Unknown command"},
        RefusalCase{"name_under_folder", [](auto& h) { h.path = "/__ipc/x/save_document"; }, 404,
                    "Unknown command"},
        RefusalCase{"percent_encoded_name", [](auto& h) { h.path = "/__ipc/%73ave_document"; }, 404,
                    "Unknown command"},
        RefusalCase{"name_with_query", [](auto& h) { h.path = "/__ipc/save_document?x=1"; }, 404,
                    "Unknown command"},
        RefusalCase{"name_with_padding", [](auto& h) { h.path = "/__ipc/save_document "; }, 404,
                    "Unknown command"}),
    [](const auto& info) { return info.param.label; });

// The suite above looks for the text anywhere in the body; this test pins the whole body, so added
// detail such as the requested name would fail it.
TEST_F(CommandChannelTest, UnknownCommandTextIsExact) {
  const auto decision = channel_.authorize(good_head("/__ipc/Save_document"));
  ASSERT_TRUE(std::holds_alternative<ChannelReply>(decision));
  EXPECT_EQ(std::get<ChannelReply>(decision).body, "Unknown command");
}

// One harmless variation of a good head, with the name of the command it must still lead to.
struct AcceptedCase {
  std::string label;
  std::function<void(ChannelRequestHead&)> change;
  std::string command;
};

class CommandChannelAcceptTest : public CommandChannelTest, public ::testing::WithParamInterface<AcceptedCase> {};

// The streamed message is evaluated only when the assertion fails. That matters because std::get
// for ChannelReply would throw on the accepted outcome.
TEST_P(CommandChannelAcceptTest, FindsTheCommand) {
  auto head = good_head();
  GetParam().change(head);
  const auto decision = channel_.authorize(head);
  ASSERT_TRUE(std::holds_alternative<const Command*>(decision)) << std::get<ChannelReply>(decision).body;
  EXPECT_EQ(std::get<const Command*>(decision)->name, GetParam().command);
}

// The sub-page referer carries a path, a query and a fragment, so only its start may decide. The
// last row leads to a different command, which shows that the result follows the path.
INSTANTIATE_TEST_SUITE_P(
    Requests, CommandChannelAcceptTest,
    ::testing::Values(
        AcceptedCase{"same_origin_post", [](auto&) {}, "save_document"},
        AcceptedCase{"own_origin_header", [](auto& h) { h.origin = "calvora://app"; }, "save_document"},
        AcceptedCase{"referer_of_a_sub_page", [](auto& h) { h.referer = "calvora://app/fonts/x.html?a#b"; },
                     "save_document"},
        AcceptedCase{"token_header_name_in_capitals",
                     [](auto& h) {
                       // Removing the lower-case entry first leaves the capitalised name as the
                       // sole carrier of the token, so this row passes only if header names are
                       // matched without regard to case.
                       h.headers.erase("x-calvora-bridge");
                       h.headers["X-Calvora-Bridge"] = kToken;
                     },
                     "save_document"},
        AcceptedCase{"other_command", [](auto& h) { h.path = "/__ipc/open_external"; }, "open_external"}),
    [](const auto& info) { return info.param.label; });

// A handler and the reply its outcome must produce. body_part is the whole body when status is 200
// and a fragment of it otherwise.
struct RunCase {
  std::string label;
  CommandHandler handler;
  int status;
  std::string content_type;
  std::string body_part;
};

class CommandChannelRunTest : public ::testing::TestWithParam<RunCase> {};

// Each case gets its own table with the single command "cmd", so dereferencing the result of find
// is valid here. The table is declared before the channel and therefore outlives it.
TEST_P(CommandChannelRunTest, TurnsTheOutcomeIntoAReply) {
  CommandTable table;
  table.add("cmd", RunsOn::worker, GetParam().handler);
  const CommandChannel channel(table, std::string(kOrigin), kToken);
  const auto reply = channel.run(*table.find("cmd"), good_head("/__ipc/cmd"), {1, 2, 3});
  EXPECT_EQ(reply.status, GetParam().status);
  EXPECT_EQ(reply.content_type, GetParam().content_type);
  if (GetParam().status == 200) {
    EXPECT_EQ(reply.body, GetParam().body_part);
  } else {
    EXPECT_NE(reply.body.find(GetParam().body_part), std::string::npos) << reply.body;
  }
}

// A returned value gives 200 with its JSON text, a returned failure gives 400, and a throw gives
// 500. The thrown 42 is no std::exception and has no message, so the body falls back to the
// command name plus "failed". In the last row the handler succeeds, but "\xff" is not valid UTF-8
// and the JSON library throws while writing it, so serialisation needs the same exception handling
// as the handler call.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CommandChannelRunTest,
    ::testing::Values(
        RunCase{"json_result", [](const CommandCall&) -> Result<nlohmann::json> { return nlohmann::json{{"a", 1}}; },
                200, "application/json", R"({"a":1})"},
        RunCase{"no_result_is_null", [](const CommandCall&) -> Result<nlohmann::json> { return nlohmann::json(); },
                200, "application/json", "null"},
        RunCase{"false_result", [](const CommandCall&) -> Result<nlohmann::json> { return nlohmann::json(false); },
                200, "application/json", "false"},
        RunCase{"failure_text_is_the_body",
                [](const CommandCall&) -> Result<nlohmann::json> { return fail("Document too large"); }, 400,
                "text/plain; charset=utf-8", "Document too large"},
        RunCase{"exception",
                [](const CommandCall&) -> Result<nlohmann::json> { throw std::runtime_error("disk on fire"); }, 500, "text/plain; charset=utf-8", "disk on fire"},
        RunCase{"non_standard_exception", [](const CommandCall&) -> Result<nlohmann::json> { throw 42; }, 500,
                "text/plain; charset=utf-8", "cmd failed"},
        RunCase{"result_that_cannot_be_written",
                [](const CommandCall&) -> Result<nlohmann::json> { return nlohmann::json(std::string("\xff")); },
                500, "text/plain; charset=utf-8", "cmd failed"}),
    [](const auto& info) { return info.param.label; });

// Of the headers sent, the handler must see just the two installer ones, with their names in lower
// case. The token is held back although it also starts with "x-".
TEST_F(CommandChannelTest, PassesTheBodyAndTheCommandHeadersWithoutTheToken) {
  auto head = good_head();
  head.headers["x-installer-sha256"] = "ab12";
  head.headers["X-Installer-Signature"] = "MEUCIQ";
  head.headers["origin"] = "calvora://app";
  // Starts with "x" but not with "x-", so a filter that looked at the first letter alone would let
  // it through.
  head.headers["xylophone"] = "not a command header";
  const auto decision = channel_.authorize(head);
  ASSERT_TRUE(std::holds_alternative<const Command*>(decision));
  const auto reply = channel_.run(*std::get<const Command*>(decision), head, {9, 8, 7});
  EXPECT_EQ(reply.status, 200);
  // Checked with ASSERT because the lines below index calls_[0], which must exist.
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].body, (std::vector<std::uint8_t>{9, 8, 7}));
  EXPECT_EQ(calls_[0].headers,
            (std::map<std::string, std::string>{{"x-installer-sha256", "ab12"}, {"x-installer-signature", "MEUCIQ"}}));
}

// Lookup must not fold case, trim spaces or accept a shortened name, and an empty name finds
// nothing.
TEST(CommandTableTest, MatchesNamesExactly) {
  CommandTable table;
  table.add("save_document", RunsOn::worker,
            [](const CommandCall&) -> Result<nlohmann::json> { return nlohmann::json(); });
  EXPECT_NE(table.find("save_document"), nullptr);
  for (const auto* name : {"Save_document", "save_document ", "save_documen", " save_document", ""}) {
    EXPECT_EQ(table.find(name), nullptr) << name;
  }
  // The name has 13 characters, so a length of 14 takes in the NUL after it. A lookup that treated
  // the view as a C string would stop at the NUL and wrongly match.
  EXPECT_EQ(table.find(std::string_view("save_document\0", 14)), nullptr);
  // A second add under a name already in the table must throw std::logic_error instead of
  // replacing the first entry.
  EXPECT_THROW(table.add("save_document", RunsOn::main_thread, nullptr), std::logic_error);
}

}  // namespace
}  // namespace calvora::bridge
