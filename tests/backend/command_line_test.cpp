/*
 * Checks what the backend reads at start-up, the command line and the environment settings, and
 * the page policy derived from its address. parse_command_line reports its outcome as a variant,
 * so help and usage errors are ordinary values there, while settings_from throws
 * std::invalid_argument. The settings tests stay independent of the machine's real environment
 * because fake supplies the variables from a fixed map.
 */
#include "backend/app/command_line.h"

#include <gtest/gtest.h>

#include "backend/app/page_files.h"
#include "backend/app/settings.h"

namespace calvora::app {
namespace {

// Covers both option spellings, "--data /d" and "--listen=...", and an option placed after the
// positional arguments. The ASSERT lines stop the test before std::get would throw on the wrong
// alternative.
TEST(CommandLine, ParsesEachCommand) {
  const auto serve = parse_command_line({"serve", "--data", "/d", "--listen=0.0.0.0:8080"});
  ASSERT_TRUE(std::holds_alternative<ServeCommand>(serve));
  EXPECT_EQ(std::get<ServeCommand>(serve).data_dir, "/d");
  EXPECT_EQ(std::get<ServeCommand>(serve).listen, "0.0.0.0:8080");

  const auto admin = parse_command_line({"admin", "create", "--email", "a@b.co"});
  ASSERT_TRUE(std::holds_alternative<AdminCreateCommand>(admin));
  EXPECT_EQ(std::get<AdminCreateCommand>(admin).email, "a@b.co");

  const auto put = parse_command_line({"storage", "put", "calvora", "x/y.exe", "/tmp/y.exe", "--data", "/d"});
  ASSERT_TRUE(std::holds_alternative<StoragePutCommand>(put));
  EXPECT_EQ(std::get<StoragePutCommand>(put).path, "x/y.exe");
  EXPECT_EQ(std::get<StoragePutCommand>(put).data_dir, "/d");
}

TEST(CommandLine, HelpAndErrors) {
  struct Case {
    std::vector<std::string> args;
    bool help;
    const char* message;  // part of the usage error, when not help
  };
  // Help wins over incomplete input: "storage put --help" lacks its three operands and still asks
  // for help. An empty value after "=" counts as missing, just like an option at the end of the
  // line. The message is not looked at in the help rows.
  const Case cases[] = {
      {{"--help"}, true, ""},
      {{"serve", "-h"}, true, ""},
      {{"storage", "put", "--help"}, true, ""},
      {{}, false, "no command given"},
      {{"serve", "--port", "1"}, false, "unknown option --port"},
      {{"serve", "--data"}, false, "--data needs a value"},
      {{"serve", "--data="}, false, "--data needs a value"},
      {{"serve", "extra"}, false, "unexpected argument extra"},
      {{"admin", "delete", "--email", "a@b.co"}, false, "subcommand create"},
      {{"storage", "get", "a", "b", "c"}, false, "subcommand put"},
      {{"storage", "put", "a", "b"}, false, "BUCKET PATH FILE"},
      {{"keys", "--help"}, true, ""},
      {{"keys", "extra"}, false, "unexpected argument extra"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_command_line(c.args);
    if (c.help) {
      EXPECT_TRUE(std::holds_alternative<HelpCommand>(parsed));
    } else {
      ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.message;
      // Only a fragment has to occur, so the wording around it may change; the full message is
      // printed when it does not match.
      EXPECT_NE(std::get<UsageError>(parsed).message.find(c.message), std::string::npos)
          << std::get<UsageError>(parsed).message;
    }
  }
}

// Builds an environment lookup that owns a copy of the map, because the parameter is gone by the
// time the lookup is called. A missing name gives nullopt, which differs from a variable set to an
// empty text.
Environment fake(std::map<std::string, std::string> values) {
  return [values](const char* name) -> std::optional<std::string> {
    const auto it = values.find(name);
    return it == values.end() ? std::nullopt : std::optional(it->second);
  };
}

TEST(Settings, DefaultsAndOverrides) {
  // With HOME as the only variable, the data folder is derived from it and the site address from
  // the default port. Of the publishable key only the length is checked.
  const auto defaults = settings_from(fake({{"HOME", "/home/u"}}));
  EXPECT_EQ(defaults.data_dir, "/home/u/.local/share/calvora-backend");
  EXPECT_EQ(defaults.listen_port, 54321);
  EXPECT_EQ(defaults.publishable_key.size(), kPublishableKeyLength);
  EXPECT_TRUE(defaults.confirm_email);
  EXPECT_TRUE(defaults.signup_enabled);
  EXPECT_FALSE(defaults.secret_key);
  EXPECT_FALSE(defaults.smtp_url);
  EXPECT_FALSE(defaults.database_url);
  EXPECT_EQ(defaults.database_pool_size, kDefaultDatabasePoolSize);
  EXPECT_EQ(defaults.effective_site_url(), "http://127.0.0.1:54321");

  // Each override differs from its default, so a variable that was ignored would show up below.
  // The listen value has a bracketed IPv6 host: the brackets go, and the port is what follows
  // them, not what follows the first colon.
  const auto set = settings_from(fake({{"CALVORA_DATA_DIR", "/srv/cv"},
                                       {"CALVORA_LISTEN", "[::1]:9000"},
                                       {"CALVORA_SITE_URL", "https://cv.example.com/"},
                                       {"CALVORA_AUTH_CONFIRM_EMAIL", "false"},
                                       {"CALVORA_AUTH_SIGNUP_ENABLED", "false"},
                                       {"CALVORA_SECRET_KEY", "sb_secret_0123456789abcdef0123456789abcdef"},
                                       {"CALVORA_SMTP_URL", "smtp://127.0.0.1:2525"},
                                       {"CALVORA_DATABASE_URL", "postgresql://cv@db.internal/calvora"},
                                       {"CALVORA_DATABASE_POOL_SIZE", "3"}}));
  EXPECT_EQ(set.data_dir, "/srv/cv");
  EXPECT_EQ(set.listen_host, "::1");
  EXPECT_EQ(set.listen_port, 9000);
  // The final slash of the configured address is dropped.
  EXPECT_EQ(set.effective_site_url(), "https://cv.example.com");
  EXPECT_FALSE(set.confirm_email);
  EXPECT_FALSE(set.signup_enabled);
  EXPECT_EQ(set.secret_key, "sb_secret_0123456789abcdef0123456789abcdef");
  EXPECT_EQ(set.smtp_url, "smtp://127.0.0.1:2525");
  EXPECT_EQ(set.database_url, "postgresql://cv@db.internal/calvora");
  EXPECT_EQ(set.database_pool_size, 3u);
  // Handlers wait on the database server there: one per pooled connection, unless set.
  EXPECT_EQ(defaults.handler_threads, 2);
  // The thread count follows the pool size of 3 set above, while the defaults, with no database,
  // stay at 2.
  EXPECT_EQ(set.handler_threads, 3);
  // An explicit thread count wins over the one derived from the pool.
  EXPECT_EQ(settings_from(fake({{"CALVORA_DATABASE_URL", "postgresql://cv@db/calvora"},
                                {"CALVORA_HANDLER_THREADS", "5"}})).handler_threads, 5);
}

TEST(Settings, RefusesBadValues) {
  // Each map sets a single variable, so the first key is enough to name the failing row. The rows
  // cover malformed values as well as well-formed ones outside the rules: port 70000 exceeds
  // 65535, a pool of 0 has no connections, and a secret key in the publishable form is refused
  // despite its length.
  const std::map<std::string, std::string> bad[] = {
      {{"CALVORA_PUBLISHABLE_KEY", "too-short"}},
      {{"CALVORA_AUTH_CONFIRM_EMAIL", "maybe"}},
      {{"CALVORA_LISTEN", "localhost"}},
      {{"CALVORA_LISTEN", "127.0.0.1:70000"}},
      {{"CALVORA_SITE_URL", "ftp://x"}},
      {{"CALVORA_AUTH_SIGN_IN_LIMIT", "ten"}},
      {{"CALVORA_DATABASE_URL", "mysql://db/calvora"}},
      {{"CALVORA_DATABASE_POOL_SIZE", "0"}},
      {{"CALVORA_AUTH_SIGNUP_ENABLED", "maybe"}},
      {{"CALVORA_SECRET_KEY", "too-short"}},
      {{"CALVORA_SECRET_KEY", "a secret key with spaces in it 0123456789"}},
      {{"CALVORA_SECRET_KEY", "sb_publishable_calvoraLocalDevelopmentKey00001"}},
  };
  for (const auto& values : bad) {
    EXPECT_THROW(settings_from(fake(values)), std::invalid_argument) << values.begin()->first;
  }
}

// The socket source follows the scheme of the backend address: http brings ws and https brings
// wss, with the same host and port. The first check compares the whole policy, so a changed
// directive, order or space fails it.
TEST(PagePolicy, SameDirectivesAsTheShellWithSelfAndTheBackendPair) {
  EXPECT_EQ(page_security_policy("http://127.0.0.1:54321"),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' blob: data:; "
            "connect-src 'self' http://127.0.0.1:54321 ws://127.0.0.1:54321; object-src 'none'; base-uri 'self'; "
            "form-action 'self'");
  // Looks only at connect-src; the closing semicolon in the searched text makes sure that no
  // further source follows the pair.
  EXPECT_NE(page_security_policy("https://cv.example.com").find("connect-src 'self' https://cv.example.com wss://cv.example.com;"),
            std::string::npos);
}

}  // namespace
}  // namespace calvora::app
