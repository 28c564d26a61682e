/*
 * Chooses the installer to offer and turns it into a signed link. The folder listing passes
 * through offered_name, which drops unsuitable names, and ranks_below, which compares the rest by
 * the numbers from installer_version. product_download_link then confirms the object exists, signs
 * it and tests the link against the page policy. No installer gives nullopt, while a link that
 * fails the policy throws.
 */
#include "backend/sales/download.h"

#include <algorithm>
#include <stdexcept>

#include "backend/storage/object_path.h"
#include "page_policy/download_link.h"

namespace calvora::sales {

namespace {

constexpr std::string_view kInstallerExtension = ".exe";
constexpr std::size_t kMaxInstallerNameLength = 200;
constexpr std::size_t kMaxInstallerFiles = 1000;  // the folder holds a handful; more is a mistake, not a catalogue

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool offered_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxInstallerNameLength || name.front() == '.') return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == ' ' || c == '.' ||
                         c == '-' || c == '_';
    if (!allowed) return false;
  }
  // Needs at least one character before the extension, and keeps the subtraction below from
  // wrapping around.
  if (name.size() <= kInstallerExtension.size()) return false;
  auto extension = std::string(name.substr(name.size() - kInstallerExtension.size()));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
  return extension == kInstallerExtension;
}

// An element-wise comparison puts {2,9,5} below {2,10,0}, an empty version below any other, and
// {2,10} below {2,10,0}. The plain name decides only between equal versions.
bool ranks_below(const std::string& a, const std::string& b) {
  const auto va = installer_version(a);
  const auto vb = installer_version(b);
  if (va != vb) return std::lexicographical_compare(va.begin(), va.end(), vb.begin(), vb.end());
  return a < b;
}

}  // namespace

// In "app-2.10.0-x64.exe" the first run gives {2,10,0}; the later 64 stands alone and is ignored,
// since a run needs two numbers to count.
std::vector<std::int64_t> installer_version(std::string_view name) {
  std::vector<std::int64_t> best;
  std::size_t i = 0;
  while (i < name.size()) {
    if (!is_digit(name[i])) {
      ++i;
      continue;
    }
    std::vector<std::int64_t> run;
    while (i < name.size() && is_digit(name[i])) {
      std::int64_t number = 0;
      std::size_t digits = 0;
      for (; i < name.size() && is_digit(name[i]); ++i, ++digits) {
        // Far beyond any real version part; keeps the number from overflowing.
        if (digits < 12) number = number * 10 + (name[i] - '0');
      }
      run.push_back(number);
      // Steps over a dot only when a digit follows, so the dot before "exe" ends the run.
      if (i + 1 < name.size() && name[i] == '.' && is_digit(name[i + 1])) ++i;
      else break;
    }
    if (run.size() > 1) best = std::move(run);  // the last dotted run is the version
  }
  return best;
}

// Keeps the highest name seen so far, so the result does not depend on the order of the list.
std::optional<std::string> current_installer(const std::vector<std::string>& names) {
  std::optional<std::string> chosen;
  for (const auto& name : names) {
    if (!offered_name(name)) continue;
    if (!chosen || ranks_below(*chosen, name)) chosen = name;
  }
  return chosen;
}

std::vector<std::string> installer_files(const storage::BucketStore& buckets) {
  return buckets.list(storage::kPrivateBucket, kInstallerFolder, kMaxInstallerFiles);
}

std::optional<std::string> product_download_link(const reseller::ResellerContext& context) {
  const auto name = current_installer(installer_files(context.buckets));
  if (!name) return std::nullopt;
  const auto object = std::string(kInstallerFolder) + *name;
  // The same checks as every read of the bucket: the object must resolve inside it.
  if (!storage::valid_object_name(object) || !context.buckets.exists(storage::kPrivateBucket, object)) {
    return std::nullopt;
  }
  auto link = context.signed_links.absolute_url(context.site_url, storage::kPrivateBucket, object,
                                                 kDownloadLinkSeconds);
  // Throws where the cases above return nullopt: an installer does exist here, so reporting it as
  // unavailable would hide a site URL that does not fit the policy.
  if (!page_policy::check_link(link, page_policy::allowed_link_prefix(context.site_url))) {
    throw std::runtime_error("the product download link would not pass the shell's checks (site URL \"" +
                             context.site_url + "\")");
  }
  return link;
}

}  // namespace calvora::sales
