// Application identity and the main window, compiled in.
#pragma once

#include <string_view>

namespace calvora::identity {

// Compile-time constants naming the product and describing its main window; as inline constexpr
// values they can be included from several sources without duplicate definitions.
inline constexpr std::string_view kProductName = "Calvora Reseller";
inline constexpr std::string_view kIdentifier = "com.calvora.reseller";
inline constexpr std::string_view kVersion = "1.0.10";
inline constexpr std::string_view kDescription = "Calvora official reseller workspace";

}  // namespace calvora::identity

namespace calvora::window {

inline constexpr std::string_view kLabel = "main";
inline constexpr std::string_view kTitle = "Calvora Reseller";
inline constexpr std::string_view kStartPage = "index.html";
inline constexpr int kWidth = 1380;
inline constexpr int kHeight = 900;
// Both minimums stay below the default size (1000 under 1380, 720 under 900).
inline constexpr int kMinWidth = 1000;
inline constexpr int kMinHeight = 720;

}  // namespace calvora::window
