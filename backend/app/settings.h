// The server's settings: environment variables with safe defaults, overridden
// by command-line flags where those exist.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "backend/auth/auth_limits.h"
#include "backend/reseller/reseller_settings.h"

namespace calvora::app {

// The development key of the page build (public by design; 46 characters).
constexpr const char* kDevelopmentPublishableKey = "sb_publishable_calvoraLocalDevelopmentKey00001";
constexpr std::size_t kPublishableKeyLength = 46;
constexpr std::size_t kMinSecretKeyLength = 32;
constexpr const char* kDefaultListen = "127.0.0.1:54321";
// Set to 1 by the tests only: diagnostic routes and fault injection.
constexpr const char* kTestHooksVariable = "CALVORA_TEST_HOOKS";
constexpr std::string_view kPostgresScheme = "postgresql://";
constexpr std::string_view kPostgresShortScheme = "postgres://";
constexpr std::size_t kDefaultDatabasePoolSize = 8;
// Two minutes of changes held for a process that reconnects its listener.
constexpr std::chrono::milliseconds kDefaultRealtimeReplayWindow = std::chrono::seconds(120);
constexpr std::size_t kLongestRealtimeReplaySeconds = 24 * 60 * 60;

struct Settings {
  std::filesystem::path data_dir;
  std::string listen_host = "127.0.0.1";
  std::uint16_t listen_port = 54321;
  std::string publishable_key = kDevelopmentPublishableKey;
  std::string site_url;  // empty: http://<listen address>
  bool confirm_email = true;
  bool signup_enabled = true;  // CALVORA_AUTH_SIGNUP_ENABLED
  // CALVORA_SECRET_KEY: the admin API's key instead of the data folder's generated one.
  std::optional<std::string> secret_key;
  std::optional<std::string> smtp_url;
  // CALVORA_DATABASE_URL: PostgreSQL instead of the data folder's SQLite file.
  std::optional<std::string> database_url;
  std::size_t database_pool_size = kDefaultDatabasePoolSize;  // CALVORA_DATABASE_POOL_SIZE
  // CALVORA_REALTIME_REPLAY_SECONDS (PostgreSQL): how long a process may lose
  // its listening connection and still deliver what was committed meanwhile.
  std::chrono::milliseconds realtime_replay_window = kDefaultRealtimeReplayWindow;
  std::string mail_from = "Calvora <no-reply@calvora.local>";
  std::optional<std::filesystem::path> page_dir;
  auth::AuthLimits auth_limits;
  bool access_log = true;
  int io_threads = 2;       // CALVORA_IO_THREADS
  // CALVORA_HANDLER_THREADS; 0 runs handlers on the I/O threads. On PostgreSQL, the pool size.
  int handler_threads = 2;
  reseller::ResellerSettings reseller;  // CALVORA_TEAM_EMAIL, CALVORA_REGISTRATIONS_PAUSED, catalogue, declaration
  // The environment itself, for modules that read their own settings (registries, sales).
  std::function<std::optional<std::string>(const char* name)> environment;
  // CALVORA_TEST_HOOKS=1: the publish route of the realtime tests and the activation's fault steps.
  bool test_hooks = false;

  std::string effective_site_url() const;
};

using Environment = std::function<std::optional<std::string>(const char* name)>;
Environment process_environment();

// Throws std::invalid_argument with a message fit for the user.
Settings settings_from(const Environment& environment);

// "HOST:PORT" or "[V6]:PORT"; throws std::invalid_argument.
void apply_listen(Settings& settings, const std::string& listen);

// $XDG_DATA_HOME/calvora-backend, else ~/.local/share/calvora-backend.
std::filesystem::path default_data_dir(const Environment& environment);

}  // namespace calvora::app
