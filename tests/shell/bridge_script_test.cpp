// Runs the bridge script in node against a recording fetch: what each
// shellBridge call sends, and what its promise settles with.
#include "shell/bridge/bridge_script.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "tests/shell/temporary_folder.h"

namespace calvora::bridge {
namespace {

using nlohmann::json;

// The time limit keeps a hanging script from blocking the suite: when it runs out, the command's
// exit status is not zero and run_node reports a failure.
constexpr std::string_view kNodeCommand = "timeout 60 node";
// Quotes, a backslash, line breaks and another placeholder's name: all must
// reach the header unchanged.
const std::string kToken = "t\"o'k\\en\n\u2028@VERSION@</script>";
const std::string kVersion = "1.0.10";

// Records each request (with the facts a hijacker would exploit: prototypes),
// then answers from the case's reply. Everything it uses is captured first,
// because the hijacked phase replaces the page-visible versions.
constexpr std::string_view kPrelude = R"JS(
"use strict";
const real = {
  keys: Object.keys, getPrototypeOf: Object.getPrototypeOf, toString: Object.prototype.toString,
  stringify: JSON.stringify, encoder: new TextEncoder(), encode: TextEncoder.prototype.encode,
  from: Array.from, Uint8Array, Response, apply: Reflect.apply,
};
let requests = [];
let reply = { status: 200, body: "null" };
globalThis.fetch = async (url, init) => {
  const headers = {};
  for (const name of real.keys(init.headers)) headers[name] = init.headers[name];
  requests.push({
    url, method: init.method, credentials: init.credentials, cache: init.cache, headers,
    optionsPrototype: real.getPrototypeOf(init) === null ? "none" : "inherited",
    headersPrototype: real.getPrototypeOf(init.headers) === null ? "none" : "inherited",
    bodyType: real.apply(real.toString, init.body, []),
    body: real.from(typeof init.body === "string" ? real.apply(real.encode, real.encoder, [init.body])
                                                  : new real.Uint8Array(init.body)),
  });
  if (reply.networkError) throw new TypeError(reply.networkError);
  return new real.Response(real.apply(real.encode, real.encoder, [reply.body]), { status: reply.status });
};
)JS";

// Installed after the bridge script has run, so the hijacked cases pass only if the bridge took
// hold of the built-ins it needs while loading. Nothing puts the originals back, and the recording
// fetch goes on working because it uses the copies in real.
constexpr std::string_view kHijack = R"JS(
globalThis.fetch = async () => { throw "hijacked fetch"; };
JSON.stringify = () => '"hijacked"';
JSON.parse = () => "hijacked";
TextEncoder.prototype.encode = () => new real.Uint8Array([0]);
Response.prototype.text = async () => "hijacked";
RegExp.prototype.exec = () => null;
String.prototype.charCodeAt = () => 0x61;
Object.defineProperty(Object.prototype, Symbol.iterator, {
  configurable: true, get() { throw "hijacked iterator"; },
});
)JS";

// One call and what must come of it. The call and reply are pasted into the harness as JavaScript
// source, while outcome and request stay on the C++ side and are compared with the JSON that node
// prints.
struct InvokeCase {
  std::string label;
  std::string call;   // JS expression on `bridge`, a promise
  std::string reply;  // JS object literal: {status, body} or {networkError}
  json outcome;       // {"resolved": value} or {"rejected": text}
  json request;       // what the fetch saw, null when nothing may be sent
  bool hijacked = false;
};

// Reading as unsigned char keeps bytes above 127 positive: the first byte of a check mark in UTF-8
// becomes 226 and not -30, which is how the recorder lists it.
json bytes_json(std::string_view text) {
  json bytes = json::array();
  for (unsigned char c : text) bytes.push_back(c);
  return bytes;
}

// JSON arguments leave as their text, bytes as an ArrayBuffer of their own.
json request_of(std::string name, std::string content_type, json body, json extra_headers = json::object()) {
  // The content type also settles which kind of body the recorder must have seen, a string or an
  // ArrayBuffer.
  const bool text = content_type == "application/json";
  json headers = std::move(extra_headers);
  // Set after the extra headers are taken over, so the two fixed ones hold whatever a case passes
  // in.
  headers["content-type"] = std::move(content_type);
  headers["x-calvora-bridge"] = kToken;
  // This must list every field the recorder stores, since whole objects are compared; key order
  // does not matter. The value "none" demands options and headers without a prototype, so that
  // nothing a page adds to Object.prototype can show through them.
  return json{{"url", "calvora://app/__ipc/" + name},
              {"method", "POST"},
              {"credentials", "omit"},
              {"cache", "no-store"},
              {"headers", headers},
              {"optionsPrototype", "none"},
              {"headersPrototype", "none"},
              {"bodyType", text ? "[object String]" : "[object ArrayBuffer]"},
              {"body", std::move(body)}};
}

// The text is compared byte by byte, so it must be just what JSON.stringify writes: {"a":1}
// matches, {"a": 1} with a space does not.
json json_request(std::string name, std::string_view text, json extra_headers = json::object()) {
  return request_of(std::move(name), "application/json", bytes_json(text), std::move(extra_headers));
}

json bytes_request(std::string name, json body, json extra_headers = json::object()) {
  return request_of(std::move(name), "application/octet-stream", std::move(body), std::move(extra_headers));
}

// These two build the shapes the harness prints. A promise that settles with undefined prints as
// an empty object, because JSON.stringify leaves such a member out, and so does not pass for
// resolved(nullptr).
json resolved(json value) { return json{{"resolved", std::move(value)}}; }
json rejected(std::string text) { return json{{"rejected", std::move(text)}}; }

// Also given to cases that must be refused before sending; if such a call went out after all, it
// would resolve and the test would notice.
const std::string kOk = "{status: 200, body: 'true'}";

// Labels must be unique, as results are stored under them. Hijacked cases must stay at the end,
// because the replaced built-ins remain in place for whatever runs later. A request of nullptr
// means that the bridge must refuse the call without any fetch.
std::vector<InvokeCase> invoke_cases() {
  // Views must send only their own window: subarray(1, 4) of 9, 1, 2, 3, 9 gives 1, 2, 3, and a
  // DataView at offset 1 with length 2 over 5, 6, 7, 8 gives 6, 7. Wider elements go out as they
  // lie in memory, so on a little-endian machine the Int16Array of 1 and -1 becomes 1, 0, 255,
  // 255.
  return {
      {"plain_object_as_json", "bridge.invoke('save_document', {name: 'a', bytes: [1, 2]})", kOk, resolved(true),
       json_request("save_document", R"({"name":"a","bytes":[1,2]})")},
      {"no_payload_is_an_empty_object", "bridge.invoke('open_external')", "{status: 200, body: 'null'}",
       resolved(nullptr), json_request("open_external", "{}")},
      {"object_without_prototype", "bridge.invoke('x', Object.assign(Object.create(null), {a: 1}))", kOk,
       resolved(true), json_request("x", R"({"a":1})")},
      {"uint8array_raw", "bridge.invoke('run_update_installer', new Uint8Array([1, 2, 255]))", kOk, resolved(true),
       bytes_request("run_update_installer", {1, 2, 255})},
      {"subarray_sends_only_its_bytes", "bridge.invoke('x', new Uint8Array([9, 1, 2, 3, 9]).subarray(1, 4))", kOk,
       resolved(true), bytes_request("x", {1, 2, 3})},
      {"dataview_window", "bridge.invoke('x', new DataView(new Uint8Array([5, 6, 7, 8]).buffer, 1, 2))", kOk,
       resolved(true), bytes_request("x", {6, 7})},
      {"int16array_bytes", "bridge.invoke('x', new Int16Array([1, -1]))", kOk, resolved(true),
       bytes_request("x", {1, 0, 255, 255})},
      {"array_buffer", "bridge.invoke('x', new Uint8Array([4, 5]).buffer)", kOk, resolved(true),
       bytes_request("x", {4, 5})},
      {"blob_becomes_array_buffer", "bridge.invoke('x', new Blob([new Uint8Array([1, 2]), 'A']))", kOk,
       resolved(true), bytes_request("x", {1, 2, 65})},
      {"command_headers",
       "bridge.invoke('run_update_installer', new Uint8Array([77]), "
       "{headers: {'x-installer-sha256': 'ab12', 'x-a-1': 'v'}})",
       kOk, resolved(true),
       bytes_request("run_update_installer", {77}, json{{"x-installer-sha256", "ab12"}, {"x-a-1", "v"}})},
      {"json_result", "bridge.invoke('x', {})", R"({status: 200, body: '{"saved": [1, "two"]}'})",
       resolved(json{{"saved", {1, "two"}}}), json_request("x", "{}")},
      {"failure_text", "bridge.invoke('save_document', {})", "{status: 400, body: 'Document too large'}",
       rejected("Document too large"), json_request("save_document", "{}")},
      {"unknown_command_reply", "bridge.invoke('Save_document', {})", "{status: 404, body: 'Unknown command'}",
       rejected("Unknown command"), json_request("Save_document", "{}")},
      {"command_crash", "bridge.invoke('x', {})", "{status: 500, body: 'x failed: boom'}", rejected("x failed: boom"),
       json_request("x", "{}")},
      {"network_failure", "bridge.invoke('x', {})", "{networkError: 'Load failed'}", rejected("Load failed"),
       json_request("x", "{}")},
      {"reply_that_is_not_json", "bridge.invoke('x', {})", "{status: 200, body: 'not json'}",
       json{{"rejected", "<any text>"}}, json_request("x", "{}")},
      {"name_with_dots", "bridge.invoke('../index.html', {})", kOk, rejected("Unknown command"), nullptr},
      {"name_with_slash", "bridge.invoke('save_document/x', {})", kOk, rejected("Unknown command"), nullptr},
      {"name_percent_encoded", "bridge.invoke('%73ave_document', {})", kOk, rejected("Unknown command"), nullptr},
      {"name_not_text", "bridge.invoke(42, {})", kOk, rejected("Unknown command"), nullptr},
      {"empty_name", "bridge.invoke('', {})", kOk, rejected("Unknown command"), nullptr},
      {"array_payload", "bridge.invoke('x', [1, 2])", kOk,
       rejected("The payload of a command must be a plain object or bytes"), nullptr},
      {"text_payload", "bridge.invoke('x', 'abc')", kOk,
       rejected("The payload of a command must be a plain object or bytes"), nullptr},
      {"null_payload", "bridge.invoke('x', null)", kOk,
       rejected("The payload of a command must be a plain object or bytes"), nullptr},
      {"class_instance_payload", "bridge.invoke('x', new Map())", kOk,
       rejected("The payload of a command must be a plain object or bytes"), nullptr},
      {"payload_that_cannot_be_json", "bridge.invoke('x', {n: 1n})", kOk, json{{"rejected", "<any text>"}}, nullptr},
      {"header_in_capitals", "bridge.invoke('x', {}, {headers: {'X-Upper': 'v'}})", kOk,
       rejected("Header not allowed: X-Upper"), nullptr},
      {"header_not_x", "bridge.invoke('x', {}, {headers: {'content-type': 'text/plain'}})", kOk,
       rejected("Header not allowed: content-type"), nullptr},
      {"header_forging_the_token", "bridge.invoke('x', {}, {headers: {'x-calvora-bridge': 'forged'}})", kOk,
       rejected("Header not allowed: x-calvora-bridge"), nullptr},
      {"header_bare_prefix", "bridge.invoke('x', {}, {headers: {'x-': 'v'}})", kOk, rejected("Header not allowed: x-"),
       nullptr},
      {"header_with_underscore", "bridge.invoke('x', {}, {headers: {'x-a_b': 'v'}})", kOk,
       rejected("Header not allowed: x-a_b"), nullptr},
      {"header_value_not_text", "bridge.invoke('x', {}, {headers: {'x-count': 5}})", kOk,
       rejected("Header x-count must be text"), nullptr},
      {"options_not_an_object", "bridge.invoke('x', {}, 'x-a')", kOk,
       rejected("The options of a command call must be an object"), nullptr},
      {"get_version", "bridge.getVersion()", kOk, resolved(kVersion), nullptr},
      {"hijacked_json_call", "bridge.invoke('save_document', {name: 'a', bytes: [3]})", kOk, resolved(true),
       json_request("save_document", R"({"name":"a","bytes":[3]})"), true},
      {"hijacked_bytes_call", "bridge.invoke('x', new Uint8Array([1, 2]), {headers: {'x-b': 'c'}})", kOk,
       resolved(true), bytes_request("x", {1, 2}, json{{"x-b", "c"}}), true},
  };
}

std::string harness(const std::vector<InvokeCase>& cases) {
  std::string source(kPrelude);
  // Must follow the prelude, which puts the recording fetch in place and saves the originals; a
  // bridge that captures fetch while loading then captures the recorder.
  source += bridge_script(kToken, kVersion);
  source += "\nconst bridge = globalThis.shellBridge;\nconst cases = [\n";
  for (const auto& c : cases) {
    // The label goes through dump() to become a quoted string, while reply and call are inserted
    // as code. The arrow function delays the call until the loop has set that case's reply.
    source += "  {label: " + json(c.label).dump() + ", hijacked: " + (c.hijacked ? "true" : "false") +
              ", reply: " + c.reply + ", call: () => " + c.call + "},\n";
  }
  source += "];\n";
  // Tries to replace, delete and alter the bridge before any case runs. The prelude's "use strict"
  // makes refused changes throw, hence the try blocks; what counts is the state read afterwards.
  source += R"JS(
const descriptor = Object.getOwnPropertyDescriptor(globalThis, "shellBridge");
const shape = {
  writable: descriptor.writable, configurable: descriptor.configurable, frozen: Object.isFrozen(bridge),
  members: Object.keys(bridge).sort(),
  reassigned: (() => { try { globalThis.shellBridge = {}; } catch {} return globalThis.shellBridge === bridge; })(),
  deleted: (() => { try { delete globalThis.shellBridge; } catch {} return globalThis.shellBridge !== bridge; })(),
  invokeReplaced: (() => { try { bridge.invoke = null; } catch {} return bridge.invoke === null; })(),
};
(async () => {
  const results = {};
  let hijacked = false;
  for (const c of cases) {
    if (c.hijacked && !hijacked) {
)JS";
  // Lands inside the if block opened above, so it runs once, just before the first hijacked case.
  source += kHijack;
  // Cases run one after another, since they share requests and reply. A rejection with anything
  // but a string is stored under rejectedWithNonText, which no expected outcome uses, so an Error
  // object in place of its text fails the test.
  source += R"JS(
      hijacked = true;
    }
    requests = [];
    reply = c.reply;
    let outcome;
    try {
      outcome = { resolved: await c.call() };
    } catch (error) {
      outcome = typeof error === "string" ? { rejected: error } : { rejectedWithNonText: String(error) };
    }
    results[c.label] = { outcome, requests };
  }
  process.stdout.write(real.stringify({ shape, results }));
})();
)JS";
  return source;
}

// Gives nothing if the process could not be started, a text beginning with "node failed" if it
// ended with an error, and otherwise the report. The failure text is not JSON, which is how the
// caller tells it from a report.
std::optional<std::string> run_node(const std::filesystem::path& script) {
  // The quotes keep the path one shell word. Error output joins the same pipe, so a stack trace
  // ends up in the failure message.
  const std::string command = std::string(kNodeCommand) + " '" + script.string() + "' 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  std::array<char, 4096> buffer{};
  std::size_t count = 0;
  while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), count);
  // Called only once the output has been read to its end: waiting earlier could hang, with node
  // blocked on a full pipe.
  if (pclose(pipe) != 0) return "node failed: " + output;
  return output;
}

class BridgeScriptTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Returning here leaves both static members empty, the state that SetUp takes to mean that
    // node is missing.
    if (std::system("node --version > /dev/null 2>&1") != 0) return;
    testing::TemporaryFolder folder;
    const auto script = folder.path() / "harness.js";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before node opens it.
    std::ofstream(script) << harness(invoke_cases());
    const auto output = run_node(script);
    // With false as the last argument, bad input gives a discarded value and no exception; an
    // empty text counts as bad input too.
    report_ = json::parse(output.value_or(""), nullptr, false);
    if (report_.is_discarded()) failure_ = output.value_or("could not start node");
  }

  void SetUp() override {
    // A failed run does not get skipped by mistake: its report is discarded, which is not null,
    // and failure_ is set.
    if (report_.is_null() && failure_.empty()) GTEST_SKIP() << "node is not installed";
    ASSERT_TRUE(failure_.empty()) << failure_;
  }

  // Static, so that node runs once for the whole suite and the tests read the same report.
  static inline json report_;
  static inline std::string failure_;
};

TEST_F(BridgeScriptTest, InstallsAFrozenPermanentBridge) {
  // Here "reassigned" being true means that the bridge was still the same object after the attempt
  // to assign over it; "deleted" and "invokeReplaced" are true only if the change went through.
  EXPECT_EQ(report_["shape"], (json{{"writable", false},
                                    {"configurable", false},
                                    {"frozen", true},
                                    {"members", {"getVersion", "invoke"}},
                                    {"reassigned", true},
                                    {"deleted", false},
                                    {"invokeReplaced", false}}));
}

TEST_F(BridgeScriptTest, EachCallSendsAndSettlesAsExpected) {
  for (const auto& c : invoke_cases()) {
    SCOPED_TRACE(c.label);
    const auto& result = report_["results"][c.label];
    // Marks messages that come from the JavaScript engine and not from the bridge, so only a
    // non-empty text is required.
    if (c.outcome.contains("rejected") && c.outcome["rejected"] == "<any text>") {
      ASSERT_TRUE(result["outcome"].contains("rejected")) << result["outcome"];
      EXPECT_FALSE(result["outcome"]["rejected"].get<std::string>().empty());
    } else {
      EXPECT_EQ(result["outcome"], c.outcome);
    }
    // The list must hold exactly one request, or none for a null one, so a call sent twice fails
    // as well.
    EXPECT_EQ(result["requests"], c.request.is_null() ? json::array() : json::array({c.request}));
  }
}

TEST(BridgeScriptTextTest, KeepsTheTokenOutOfTheInvokeFunctionSource) {
  // Function.prototype.toString shows a function's own source: the token must
  // live in the enclosing scope, not in invoke's text.
  const auto script = bridge_script("0123456789abcdef", "1.0.10");
  // Finds the function by its source text, so renaming invoke or changing how it is declared in
  // the script means changing this string.
  const auto invoke_at = script.find("const invoke = async");
  ASSERT_NE(invoke_at, std::string::npos);
  // Also fails if the token is not in the script at all, because npos is larger than any position.
  EXPECT_LT(script.find("0123456789abcdef"), invoke_at);
  // Searches from the start of invoke to the end of the script, so the token may not appear in
  // later code either.
  EXPECT_EQ(script.find("0123456789abcdef", invoke_at), std::string::npos);
}

}  // namespace
}  // namespace calvora::bridge
