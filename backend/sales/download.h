// The product download: a signed Storage link, valid one hour, to the
// current Calvora installer in the "update new calvora/" folder of the
// private "calvora" bucket, in the one form the shell's open_external opens.
//
// The current installer is the ".exe" whose name carries the highest version
// (the last run of dot-separated numbers in the name, compared number by
// number: 2.10.0 is above 2.9.5); names without a version rank below any
// with one, and equal versions are settled by the name. Hidden files
// (temporary uploads) and names outside letters, digits, " ", ".", "-", "_"
// are never offered.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/reseller/reseller_context.h"

namespace calvora::sales {

inline constexpr std::string_view kInstallerFolder = "update new calvora/";
inline constexpr std::int64_t kDownloadLinkSeconds = 3600;

// The numbers of the version in an installer's name; empty when it has none.
std::vector<std::int64_t> installer_version(std::string_view name);

// The current installer among these file names, or nullopt when none qualifies.
std::optional<std::string> current_installer(const std::vector<std::string>& names);

// The objects directly in the installer folder (no links, no sub-folders).
std::vector<std::string> installer_files(const storage::BucketStore& buckets);

// The signed link to the current installer, or nullopt when there is none.
// Throws std::runtime_error when the link would not pass the shell's checks.
std::optional<std::string> product_download_link(const reseller::ResellerContext& context);

}  // namespace calvora::sales
