/*
 * Checks size, JSON shape and the link rule in that order, and hands the launcher only a link that
 * passes them all.
 */
#include "shell/commands/open_external.h"

namespace calvora::commands {

namespace {

// Far above any link that can pass; keeps a runaway body from being parsed whole.
constexpr std::size_t kMaxArgumentsSize = 64 * 1024;

}  // namespace

Result<nlohmann::json> open_external(const bridge::CommandCall& call, platform::BrowserLauncher& launcher,
                                     std::string_view prefix) {
  static const std::string kArgumentsError = "open_external needs \"url\": the link as text";
  if (call.body.size() > kMaxArgumentsSize) return fail("open_external arguments are too large");
  // With exceptions turned off, malformed JSON yields a discarded value, which is not an object,
  // so the next check refuses it together with arrays and scalars.
  const auto arguments = nlohmann::json::parse(call.body.begin(), call.body.end(), nullptr, false);
  if (!arguments.is_object()) return fail(kArgumentsError);
  const auto url = arguments.find("url");
  if (url == arguments.end() || !url->is_string()) return fail(kArgumentsError);

  // A reference into arguments: the text that was checked is the very text that is opened.
  const auto& link = url->get_ref<const std::string&>();
  if (!check_link(link, prefix)) return fail(std::string(kLinkNotAllowed));
  if (auto opened = launcher.open(link); !opened) return fail(opened.error());
  return nlohmann::json(nullptr);
}

}  // namespace calvora::commands
