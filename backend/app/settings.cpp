/*
 * Turns environment variables into a checked Settings object. settings_from reads through an
 * Environment callable rather than the process itself, so the same rules apply to any source of
 * values. Variables that are unset keep the defaults, and a malformed value throws
 * std::invalid_argument naming the setting. Several values depend on earlier ones, so the order of
 * the reads in settings_from is part of the logic.
 */
#include "backend/app/settings.h"

#include <charconv>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace calvora::app {

namespace {

// Matching is exact and case-sensitive: "yes" is accepted, but "Yes" or "on" throws.
bool parse_bool(const std::string& name, const std::string& value) {
  if (value == "true" || value == "1" || value == "yes") return true;
  if (value == "false" || value == "0" || value == "no") return false;
  throw std::invalid_argument(name + " must be true or false, not \"" + value + "\"");
}

std::size_t parse_count(const std::string& name, const std::string& value) {
  std::size_t count = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), count);
  // Parsing must consume the whole text: "12x" stops at the x and is refused. Empty text, a sign,
  // a leading space or a number too large for size_t is refused as well.
  if (ec != std::errc{} || end != value.data() + value.size()) {
    throw std::invalid_argument(name + " must be a whole number, not \"" + value + "\"");
  }
  return count;
}

}  // namespace

std::string Settings::effective_site_url() const {
  if (!site_url.empty()) return site_url;
  const bool v6 = listen_host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + listen_host + "]" : listen_host) + ":" + std::to_string(listen_port);
}

Environment process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset, so it falls back to the default instead
    // of failing a check. The value is copied because the buffer behind getenv can change later.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
  };
}

void apply_listen(Settings& settings, const std::string& listen) {
  // The last colon separates the port, since an IPv6 host contains colons itself: "[::1]:8080"
  // splits into "[::1]" and "8080". A missing host, as in ":8080", is refused.
  const auto colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    throw std::invalid_argument("listen address must be HOST:PORT, not \"" + listen + "\"");
  }
  std::string host = listen.substr(0, colon);
  // The host is stored without brackets; effective_site_url puts them back when it builds a URL.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const auto port_text = listen.substr(colon + 1);
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // The range is checked on the wider type, because the cast to 16 bits below would turn 65536
  // into 0.
  if (ec != std::errc{} || end != port_text.data() + port_text.size() || port > 65535) {
    throw std::invalid_argument("listen port must be a number from 0 to 65535, not \"" + port_text + "\"");
  }
  // Assigned only after both parts have passed, so a refused address leaves the settings as they
  // were.
  settings.listen_host = host;
  settings.listen_port = static_cast<std::uint16_t>(port);
}

// Prefers XDG_DATA_HOME, then the usual place under HOME, and uses the working directory only when
// neither is set.
std::filesystem::path default_data_dir(const Environment& environment) {
  if (auto xdg = environment("XDG_DATA_HOME")) return std::filesystem::path(*xdg) / "calvora-backend";
  if (auto home = environment("HOME")) return std::filesystem::path(*home) / ".local/share/calvora-backend";
  return std::filesystem::current_path() / "calvora-data";
}

Settings settings_from(const Environment& env) {
  Settings settings;
  // Kept because some modules read their own variables from it later, when the services are built.
  settings.environment = env;
  settings.reseller = reseller::reseller_settings_from(env);
  const auto data = env("CALVORA_DATA_DIR");
  settings.data_dir = data ? std::filesystem::path(*data) : default_data_dir(env);
  // The default address passes through the same parser as a configured one.
  apply_listen(settings, env("CALVORA_LISTEN").value_or(kDefaultListen));
  if (auto key = env("CALVORA_PUBLISHABLE_KEY")) {
    if (key->size() != kPublishableKeyLength) {
      throw std::invalid_argument("CALVORA_PUBLISHABLE_KEY must be " + std::to_string(kPublishableKeyLength) +
                                  " characters long");
    }
    settings.publishable_key = *key;
  }
  if (auto site = env("CALVORA_SITE_URL")) {
    if (!site->starts_with("http://") && !site->starts_with("https://")) {
      throw std::invalid_argument("CALVORA_SITE_URL must start with http:// or https://");
    }
    while (!site->empty() && site->back() == '/') site->pop_back();
    // Trailing slashes are gone by now, because paths such as "/auth/v1" are appended directly and
    // would otherwise start with a double slash.
    settings.site_url = *site;
  }
  if (auto confirm = env("CALVORA_AUTH_CONFIRM_EMAIL")) settings.confirm_email = parse_bool("CALVORA_AUTH_CONFIRM_EMAIL", *confirm);
  if (auto open = env("CALVORA_AUTH_SIGNUP_ENABLED")) settings.signup_enabled = parse_bool("CALVORA_AUTH_SIGNUP_ENABLED", *open);
  if (auto key = env("CALVORA_SECRET_KEY")) {
    // Never echoed: the message names the rule only.
    const bool printable = std::all_of(key->begin(), key->end(), [](char c) { return c > ' ' && c < 127; });
    // Compared after the publishable key has been read, so a configured key is checked as well as
    // the default. Bytes outside ASCII fail the printable test whether char is signed or not.
    if (key->size() < kMinSecretKeyLength || !printable || *key == settings.publishable_key) {
      throw std::invalid_argument("CALVORA_SECRET_KEY must be at least " + std::to_string(kMinSecretKeyLength) +
                                  " printable characters without spaces, and not the publishable key");
    }
    settings.secret_key = *key;
  }
  settings.smtp_url = env("CALVORA_SMTP_URL");
  if (auto from = env("CALVORA_MAIL_FROM")) settings.mail_from = *from;
  if (auto database = env("CALVORA_DATABASE_URL")) {
    if (!database->starts_with(kPostgresScheme) && !database->starts_with(kPostgresShortScheme)) {
      // The message leaves out the value, since a database URL can contain a password.
      throw std::invalid_argument("CALVORA_DATABASE_URL must be a postgresql:// address; unset it to use the data "
                                  "folder's SQLite file");
    }
    settings.database_url = *database;
  }
  if (auto n = env("CALVORA_DATABASE_POOL_SIZE")) {
    settings.database_pool_size = parse_count("CALVORA_DATABASE_POOL_SIZE", *n);
    // Zero is refused here because parse_count accepts it.
    if (settings.database_pool_size == 0) throw std::invalid_argument("CALVORA_DATABASE_POOL_SIZE must be at least 1");
  }
  if (auto n = env("CALVORA_REALTIME_REPLAY_SECONDS")) {
    const auto seconds = parse_count("CALVORA_REALTIME_REPLAY_SECONDS", *n);
    // Checked while still a plain count, so a huge number is refused before it becomes a duration.
    if (seconds == 0 || seconds > kLongestRealtimeReplaySeconds) {
      throw std::invalid_argument("CALVORA_REALTIME_REPLAY_SECONDS must be between 1 and " +
                                  std::to_string(kLongestRealtimeReplaySeconds));
    }
    settings.realtime_replay_window = std::chrono::seconds(seconds);
  }
  if (auto page = env("CALVORA_PAGE_DIR")) settings.page_dir = std::filesystem::path(*page);
  if (auto n = env("CALVORA_AUTH_SIGN_IN_LIMIT")) {
    settings.auth_limits.sign_in_per_address_and_client = parse_count("CALVORA_AUTH_SIGN_IN_LIMIT", *n);
    // Raising or lowering the limit per address and client moves the ceiling per address with it.
    // The explicit address limit is read next so that it can replace this derived value.
    settings.auth_limits.sign_in_per_address = auth::kAddressCeilingFactor * settings.auth_limits.sign_in_per_address_and_client;
  }
  if (auto n = env("CALVORA_AUTH_SIGN_IN_ADDRESS_LIMIT")) {
    settings.auth_limits.sign_in_per_address = parse_count("CALVORA_AUTH_SIGN_IN_ADDRESS_LIMIT", *n);
  }
  if (auto n = env("CALVORA_AUTH_CLIENT_LIMIT")) {
    settings.auth_limits.sign_in_per_client = parse_count("CALVORA_AUTH_CLIENT_LIMIT", *n);
    // One variable sets both limits per client; the sign-up limit per address has its own variable
    // below.
    settings.auth_limits.sign_up_per_client = settings.auth_limits.sign_in_per_client;
  }
  if (auto n = env("CALVORA_AUTH_SIGN_UP_LIMIT")) settings.auth_limits.sign_up_per_address = parse_count("CALVORA_AUTH_SIGN_UP_LIMIT", *n);
  // A value of 0 is raised to 1 instead of being refused, so there is at least one I/O thread.
  if (auto n = env("CALVORA_IO_THREADS")) settings.io_threads = std::max<int>(1, static_cast<int>(parse_count("CALVORA_IO_THREADS", *n)));
  // On PostgreSQL a handler waits for the database server on each statement, so one handler per
  // pooled connection keeps the pool busy; on SQLite the handlers run the database themselves.
  if (settings.database_url) settings.handler_threads = static_cast<int>(settings.database_pool_size);
  // Read after the pool size has set the default, so an explicit number wins: on PostgreSQL with a
  // pool of 8 there are 8 handlers, or 3 if this variable says 3.
  if (auto n = env("CALVORA_HANDLER_THREADS")) settings.handler_threads = static_cast<int>(parse_count("CALVORA_HANDLER_THREADS", *n));
  if (auto log = env("CALVORA_ACCESS_LOG")) settings.access_log = parse_bool("CALVORA_ACCESS_LOG", *log);
  // Only the exact text "1" turns the hooks on; "true" or "yes" leaves them off, unlike the
  // settings read by parse_bool.
  settings.test_hooks = env(kTestHooksVariable) == "1";
  return settings;
}

}  // namespace calvora::app
