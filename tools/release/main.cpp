// calvora-release: the maker's update key pair and signed release manifests.
//   calvora-release keygen --out DIR
//   calvora-release sign --key PEM --version V [--context TAG] [--out DIR] INSTALLER
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_settings.h"
#include "shell/foundation/identity.h"
#include "tools/release/release_signing.h"

namespace {

// Exit code 2 tells a calling script that the command line was wrong and nothing was attempted; 1
// means that the work itself failed.
constexpr int kUsageError = 2;
constexpr int kFailed = 1;

constexpr std::string_view kUsage =
    "Usage:\n"
    "  calvora-release keygen --out DIR\n"
    "      A new P-256 update key pair: DIR/update-signing.pem (private, mode 0600) and\n"
    "      DIR/update-signing.pub (the 130 hex digits for CALVORA_UPDATE_PUBLIC_KEY).\n"
    "  calvora-release sign --key PEM --version V [--context TAG] [--out DIR] INSTALLER\n"
    "      Writes version.json for INSTALLER into DIR (default: the installer's folder).\n";

// The precision arguments bound each print, because a string_view need not end in a null byte.
// Returning the exit code lets callers report a problem and leave in one statement.
int usage_error(std::string_view problem) {
  std::fprintf(stderr, "calvora-release: %.*s\n%.*s", static_cast<int>(problem.size()), problem.data(),
               static_cast<int>(kUsage.size()), kUsage.data());
  return kUsageError;
}

int failure(std::string_view text) {
  std::fprintf(stderr, "calvora-release: %.*s\n", static_cast<int>(text.size()), text.data());
  return kFailed;
}

struct Arguments {
  // std::less<> lets lookups by a literal or a view work without building a std::string first.
  std::map<std::string, std::string, std::less<>> options;
  std::vector<std::string> positional;
};

// "--name value" pairs among the known names, everything else positional.
std::optional<Arguments> parse(int argc, char** argv, std::initializer_list<std::string_view> names,
                               std::string& problem) {
  Arguments parsed;
  // Starts at 2 because argv[1] is the command. For "sign --key k.pem --version 1.2 setup.exe" the
  // loop stores two options and one positional word.
  for (int i = 2; i < argc; ++i) {
    const std::string_view word = argv[i];
    // A single dash does not mark an option, so "-x" becomes positional. A bare "--" leaves an
    // empty name and is refused as unknown.
    if (!word.starts_with("--")) {
      parsed.positional.emplace_back(word);
      continue;
    }
    const auto name = word.substr(2);
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      problem = "unknown option " + std::string(word);
      return std::nullopt;
    }
    if (i + 1 >= argc) {
      problem = std::string(word) + " needs a value";
      return std::nullopt;
    }
    // The next word is taken as the value whatever it looks like, and ++i keeps the loop from
    // reading it again as a word of its own. For a repeated name emplace keeps the first value and
    // reports false.
    if (!parsed.options.emplace(std::string(name), argv[++i]).second) {
      problem = std::string(word) + " given twice";
      return std::nullopt;
    }
  }
  return parsed;
}

int keygen(int argc, char** argv) {
  std::string problem;
  const auto arguments = parse(argc, argv, {"out"}, problem);
  if (!arguments) return usage_error(problem);
  if (!arguments->positional.empty()) return usage_error("keygen takes no file");
  const auto out = arguments->options.find("out");
  if (out == arguments->options.end()) return usage_error("keygen needs --out DIR");
  const auto pair = calvora::release::generate_key_pair(out->second);
  if (!pair) return failure(pair.error());
  // The private key stays in its file; only its place is shown.
  std::printf("private key: %s\npublic key: %s\n", pair.value().private_key.c_str(),
              pair.value().public_key_hex.c_str());
  std::printf("public key file: %s\n", pair.value().public_key.c_str());
  return 0;
}

int sign(int argc, char** argv) {
  std::string problem;
  const auto arguments = parse(argc, argv, {"key", "version", "context", "out"}, problem);
  if (!arguments) return usage_error(problem);
  if (arguments->positional.size() != 1) return usage_error("sign needs exactly one INSTALLER");
  const auto& options = arguments->options;
  if (!options.contains("key")) return usage_error("sign needs --key PEM");
  if (!options.contains("version")) return usage_error("sign needs --version V");

  calvora::release::SignRequest request;
  request.key = options.find("key")->second;
  request.version = options.find("version")->second;
  // An explicitly empty tag is kept rather than replaced by the default, and manifest_text then
  // refuses it.
  request.context = options.contains("context") ? options.find("context")->second
                                                 : std::string(calvora::settings::kUpdateContext);
  request.installer = arguments->positional[0];
  // "dist/setup.exe" puts the manifest in "dist". A bare "setup.exe" has an empty parent path,
  // which the next check turns into the current folder; an empty --out value ends there too.
  request.out_folder = options.contains("out") ? std::filesystem::path(options.find("out")->second)
                                               : request.installer.parent_path();
  if (request.out_folder.empty()) request.out_folder = ".";
  request.installed_version = calvora::identity::kVersion;
  const auto release = calvora::release::sign_release(request);
  if (!release) return failure(release.error());
  // The manifest goes to stdout and its path to stderr, so redirected output holds the JSON text
  // alone.
  std::printf("%s", release.value().manifest_text.c_str());
  std::fprintf(stderr, "written: %s\n", release.value().manifest.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage_error("no command");
  const std::string_view command = argv[1];
  // Expected failures come back as results from the handlers. This block is for exceptions, such
  // as std::bad_alloc, and turns them into a message and exit code 1.
  try {
    if (command == "keygen") return keygen(argc, argv);
    if (command == "sign") return sign(argc, argv);
  } catch (const std::exception& error) {
    return failure(error.what());
  }
  return usage_error("unknown command " + std::string(command));
}
