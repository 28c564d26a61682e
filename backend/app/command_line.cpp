/*
 * Turns the argument list into exactly one Command value and has no other effect: nothing is
 * printed, opened or run here. The first argument picks the command, and split sorts the rest into
 * options, positional arguments, a help flag and a first error. Each command then checks these in
 * the same order: help, error, then its own positional and required values. Mistakes come back as
 * a UsageError value with the matching usage text attached, so the caller decides where to print
 * it and how to exit.
 */
#include "backend/app/command_line.h"

namespace calvora::app {

namespace {

constexpr const char* kMainUsage =
    "Usage: calvora-backend COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  serve                          run the server\n"
    "  admin create --email EMAIL     create a confirmed administrator (password on standard input)\n"
    "  storage put BUCKET PATH FILE   publish a file into a bucket\n"
    "  demo                           fill an empty data folder with demo accounts and sales\n"
    "  keys                           print the publishable key and the secret key of the admin API\n"
    "\n"
    "Run 'calvora-backend COMMAND --help' for the options of a command.\n";

// The defaults are described here but not applied in this parser: an option that was not given
// stays an empty optional in ServeCommand, which leaves the choice to the settings.
constexpr const char* kServeUsage =
    "Usage: calvora-backend serve [--data DIR] [--listen HOST:PORT]\n"
    "\n"
    "  --data DIR          data folder (default: $CALVORA_DATA_DIR, else ~/.local/share/calvora-backend)\n"
    "  --listen HOST:PORT  address to listen on (default: $CALVORA_LISTEN, else 127.0.0.1:54321; port 0 picks one)\n"
    "\n"
    "Environment: CALVORA_PUBLISHABLE_KEY, CALVORA_SITE_URL, CALVORA_AUTH_CONFIRM_EMAIL (true),\n"
    "CALVORA_SMTP_URL (absent: mail stays in the outbox), CALVORA_MAIL_FROM, CALVORA_PAGE_DIR,\n"
    "CALVORA_AUTH_SIGN_IN_LIMIT (per address and client), CALVORA_AUTH_SIGN_IN_ADDRESS_LIMIT (per address),\n"
    "CALVORA_AUTH_SIGN_UP_LIMIT, CALVORA_AUTH_CLIENT_LIMIT, CALVORA_AUTH_SIGNUP_ENABLED (true),\n"
    "CALVORA_SECRET_KEY (the admin API's key; absent: the data folder's), CALVORA_ACCESS_LOG,\n"
    "CALVORA_DATABASE_URL (postgresql://...; absent: the data folder's SQLite file),\n"
    "CALVORA_DATABASE_POOL_SIZE (PostgreSQL connections, 8), CALVORA_IO_THREADS (2),\n"
    "CALVORA_HANDLER_THREADS (2 on SQLite, the pool size on PostgreSQL).\n";

constexpr const char* kAdminUsage =
    "Usage: calvora-backend admin create --email EMAIL [--data DIR]\n"
    "\n"
    "Creates a confirmed administrator account, or makes an existing account one.\n"
    "The password (at least 12 characters) is read from standard input.\n";

constexpr const char* kStorageUsage =
    "Usage: calvora-backend storage put BUCKET PATH FILE [--data DIR]\n"
    "\n"
    "Publishes FILE as object PATH of BUCKET (calvora-downloads: public; calvora: signed links only).\n"
    "Example: calvora-backend storage put calvora-downloads reseller/version.json version.json\n";

constexpr const char* kDemoUsage =
    "Usage: calvora-backend demo [--data DIR]\n"
    "\n"
    "Fills an empty data folder with an administrator, an active reseller with a dozen sales\n"
    "(invoices issued) and a pending reseller, and prints their sign-in details once.\n"
    "A data folder that already holds accounts is refused and left as it is.\n";

constexpr const char* kKeysUsage =
    "Usage: calvora-backend keys [--data DIR]\n"
    "\n"
    "Prints the API keys for server-side callers: the publishable key, and the secret key that the\n"
    "admin API (auth.admin of the Supabase client) requires. CALVORA_SECRET_KEY replaces the key kept\n"
    "in the data folder. Keep the secret key out of pages, apps and logs.\n";

// The bare word help counts too, so it cannot serve as a positional argument: "storage put BUCKET
// help FILE" shows the usage.
bool is_help(const std::string& argument) { return argument == "--help" || argument == "-h" || argument == "help"; }

UsageError usage_error(const std::string& message, const char* usage) { return UsageError{message + "\n\n" + usage}; }

// Splits options (--name VALUE or --name=VALUE) from positional arguments.
struct Parsed {
  // In the order given, repeats included; option() settles which one counts. No value in here is
  // empty, because split rejects those first.
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> positional;
  bool help = false;
  // The first mistake found. split stops there, so the other fields may cover just part of the
  // line.
  std::optional<std::string> error;
};

// Makes one pass from index start, which lets the caller skip the command word. Option names in
// known_options carry no dashes.
Parsed split(const std::vector<std::string>& arguments, std::size_t start,
             const std::vector<std::string>& known_options) {
  Parsed parsed;
  for (std::size_t i = start; i < arguments.size(); ++i) {
    const auto& argument = arguments[i];
    // Scanning goes on after a help word, and callers look at help before error, so "serve --help
    // --bogus" shows the usage. In "serve --bogus --help" the scan ends at the unknown option and
    // the error wins.
    if (is_help(argument)) {
      parsed.help = true;
      continue;
    }
    // A single dash does not make an option: "-x" lands among the positional arguments and is
    // turned down by the command's own check.
    if (!argument.starts_with("--")) {
      parsed.positional.push_back(argument);
      continue;
    }
    auto name = argument.substr(2);
    std::optional<std::string> value;
    // Splits at the first equals sign, so the value may hold more of them: "--data=a=b" gives the
    // name data and the value a=b.
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    bool known = false;
    for (const auto& option : known_options) known = known || option == name;
    if (!known) {
      parsed.error = "unknown option --" + name;
      return parsed;
    }
    if (!value) {
      // A following word that starts with two dashes is taken for the next option, not for a
      // value: "--data --listen" is an error. The form with an equals sign still accepts such a
      // value.
      if (i + 1 >= arguments.size() || arguments[i + 1].starts_with("--")) {
        parsed.error = "option --" + name + " needs a value";
        return parsed;
      }
      // Moving i consumes the value, so the loop does not see it again as a positional argument or
      // as a help word.
      value = arguments[++i];
    }
    // Catches both "--data=" and an empty quoted argument, so an option that is present has text
    // in it.
    if (value->empty()) {
      parsed.error = "option --" + name + " needs a value";
      return parsed;
    }
    parsed.options.emplace_back(name, *value);
  }
  return parsed;
}

// The last of several equal options wins: "--data a --data b" gives b. An empty result means that
// the option was absent.
std::optional<std::string> option(const Parsed& parsed, const std::string& name) {
  std::optional<std::string> value;
  for (const auto& [key, v] : parsed.options) {
    if (key == name) value = v;
  }
  return value;
}

}  // namespace

// Expects the arguments without the program name, so index 0 is the command. Options are
// recognised after the command word only.
Command parse_command_line(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return usage_error("no command given", kMainUsage);
  const auto& command = arguments[0];
  if (is_help(command)) return HelpCommand{kMainUsage};

  if (command == "serve") {
    const auto parsed = split(arguments, 1, {"data", "listen"});
    if (parsed.help) return HelpCommand{kServeUsage};
    if (parsed.error) return usage_error(*parsed.error, kServeUsage);
    if (!parsed.positional.empty()) return usage_error("unexpected argument " + parsed.positional[0], kServeUsage);
    return ServeCommand{option(parsed, "data"), option(parsed, "listen")};
  }
  if (command == "admin") {
    const auto parsed = split(arguments, 1, {"data", "email"});
    if (parsed.help) return HelpCommand{kAdminUsage};
    if (parsed.error) return usage_error(*parsed.error, kAdminUsage);
    // Exactly one positional argument is allowed, so words after create are refused as well.
    if (parsed.positional.size() != 1 || parsed.positional[0] != "create") {
      return usage_error("admin needs the subcommand create", kAdminUsage);
    }
    const auto email = option(parsed, "email");
    // Presence is the sole check here; the form of the address is not examined.
    if (!email) return usage_error("admin create needs --email", kAdminUsage);
    return AdminCreateCommand{option(parsed, "data"), *email};
  }
  if (command == "storage") {
    const auto parsed = split(arguments, 1, {"data"});
    if (parsed.help) return HelpCommand{kStorageUsage};
    if (parsed.error) return usage_error(*parsed.error, kStorageUsage);
    if (parsed.positional.empty() || parsed.positional[0] != "put") {
      return usage_error("storage needs the subcommand put", kStorageUsage);
    }
    // Four counts the word put itself plus BUCKET, PATH and FILE, which makes indexes 1 to 3 below
    // valid.
    if (parsed.positional.size() != 4) return usage_error("storage put needs BUCKET PATH FILE", kStorageUsage);
    return StoragePutCommand{option(parsed, "data"), parsed.positional[1], parsed.positional[2], parsed.positional[3]};
  }
  if (command == "demo") {
    const auto parsed = split(arguments, 1, {"data"});
    if (parsed.help) return HelpCommand{kDemoUsage};
    if (parsed.error) return usage_error(*parsed.error, kDemoUsage);
    if (!parsed.positional.empty()) return usage_error("unexpected argument " + parsed.positional[0], kDemoUsage);
    return DemoCommand{option(parsed, "data")};
  }
  if (command == "keys") {
    const auto parsed = split(arguments, 1, {"data"});
    if (parsed.help) return HelpCommand{kKeysUsage};
    if (parsed.error) return usage_error(*parsed.error, kKeysUsage);
    if (!parsed.positional.empty()) return usage_error("unexpected argument " + parsed.positional[0], kKeysUsage);
    return KeysCommand{option(parsed, "data")};
  }
  return usage_error("unknown command " + command, kMainUsage);
}

}  // namespace calvora::app
