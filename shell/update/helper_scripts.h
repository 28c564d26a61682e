// The update helpers, compiled in as fixed ASCII texts with LF line endings:
// install.ps1 (Windows PowerShell) and its POSIX counterpart install.sh. Both
// read config.json from their own folder, write update.log and ready, wait up
// to 60 s for the shell's process to end, run the installer with
// "/S /UPDATE /R /D=<application folder>" and end with 0, or report the
// failure and end with 1. The maker's site (a build setting) is part of the
// failure message.
#pragma once

#include <string>
#include <string_view>

namespace calvora::update {

inline constexpr std::string_view kPowerShellScriptName = "install.ps1";
inline constexpr std::string_view kPosixScriptName = "install.sh";
inline constexpr std::string_view kInstallerSwitches = "/S /UPDATE /R /D=";

// The texts with the maker's site address ("https://host", no final slash)
// in place; the address must be ASCII without quotes.
std::string install_ps1_text(std::string_view site_url);
std::string install_sh_text(std::string_view site_url);

// powershell.exe's arguments before the script's full path.
inline constexpr std::string_view kPowerShellArguments[] = {
    "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden", "-File"};

}  // namespace calvora::update
