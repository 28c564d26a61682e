// calvora-embed --out FILE.cpp --root DIR name1 name2 ...
//
// Compiles the page files DIR/name1 ... into the shell: each is Brotli-
// compressed with the SHA-256 of its plain bytes, and FILE.cpp defines
// calvora::assets::embedded_assets() over them. FILE.cpp is rewritten only
// when its content changes, so an unchanged page does not relink the shell.
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "asset_packer.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage = "usage: calvora-embed --out FILE.cpp --root DIR NAME...";

struct Options {
  fs::path out;
  fs::path root;
  std::vector<std::string> names;
};

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--out" || arg == "--root") {
      if (i + 1 == argc) throw std::invalid_argument(std::string(arg) + " needs a value");
      (arg == "--out" ? options.out : options.root) = argv[++i];
    } else if (arg.starts_with("--")) {
      throw std::invalid_argument("unknown option " + std::string(arg));
    } else {
      options.names.emplace_back(arg);
    }
  }
  if (options.out.empty() || options.root.empty() || options.names.empty()) {
    throw std::invalid_argument(std::string(kUsage));
  }
  return options;
}

std::string error_text(int error_number) { return std::generic_category().message(error_number); }

// nullopt when the file does not exist; throws for any other failure.
std::optional<std::vector<unsigned char>> read_file(const fs::path& path, bool must_exist) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    const int error_number = errno;
    if (!must_exist && error_number == ENOENT) return std::nullopt;
    throw std::runtime_error("cannot read " + path.string() + ": " + error_text(error_number));
  }
  std::vector<unsigned char> bytes;
  unsigned char buffer[1 << 16];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + count);
  const bool failed = std::ferror(file) != 0;
  const int error_number = errno;
  std::fclose(file);
  if (failed) throw std::runtime_error("cannot read " + path.string() + ": " + error_text(error_number));
  return bytes;
}

void write_if_changed(const fs::path& path, const std::string& content) {
  const auto existing = read_file(path, false);
  if (existing && std::string(existing->begin(), existing->end()) == content) return;

  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  // Written beside the target and renamed: an interrupted build never leaves a
  // truncated source that the next build would take as up to date.
  const fs::path temporary = path.string() + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + temporary.string() + ": " + error_text(errno));
  const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  const int write_error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    const int error_number = written ? errno : write_error;
    fs::remove(temporary);
    throw std::runtime_error("cannot write " + temporary.string() + ": " + error_text(error_number));
  }
  fs::rename(temporary, path);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const auto options = parse_options(argc, argv);
    std::vector<calvora::embed::PackedAsset> packed;
    for (const auto& name : options.names) {
      calvora::embed::check_asset_path(name);
      const auto plain = read_file(options.root / name, true);
      packed.push_back(calvora::embed::pack_asset(name, *plain));
    }
    write_if_changed(options.out, calvora::embed::render_asset_table(packed));
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "calvora-embed: " << error.what() << "\n";
    return 1;
  }
}
