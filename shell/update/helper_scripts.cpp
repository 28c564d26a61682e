/*
 * Holds the update helper as two script texts, PowerShell and POSIX sh, and fills in the site
 * address when one is requested. Both scripts read config.json from their own folder, check the
 * process and the installer, start update.log, write the ready file, wait about 60 seconds at most
 * for the process to end and then run the installer. The ready file comes after the checks, so its
 * presence means that the helper has got as far as waiting. Both end with 0 on success and 1 on a
 * reported failure.
 */
#include "shell/update/helper_scripts.h"

namespace calvora::update {

namespace {

// Must match the spelling in both scripts. Each holds it once, in the assignment of its site
// variable, and the failure message uses that variable; a second occurrence would stay unreplaced.
constexpr std::string_view kSitePlaceholder = "@SITE_URL@";

// Every error is terminating; whatever fails lands in the catch block, which
// logs the message, shows it and ends with 1. The installer's own process is
// waited for (not its descendants: they include the restarted application),
// and its handle is taken at once so that its exit code stays readable.
constexpr std::string_view kInstallPs1 = R"PS1(# Calvora Reseller update helper: waits for the application to close, runs the
# installer silently into the application folder and reports a failure in
# update.log and in a message box.
$ErrorActionPreference = 'Stop'
$here = Split-Path -Parent $MyInvocation.MyCommand.Path
$log = Join-Path $here 'update.log'
$site = '@SITE_URL@'
try {
  $config = Get-Content -LiteralPath (Join-Path $here 'config.json') -Raw -Encoding UTF8 | ConvertFrom-Json
  $app = Get-Process -Id $config.pid
  if (-not (Test-Path -LiteralPath $config.installer -PathType Leaf)) { throw 'Installer is missing.' }
  Set-Content -LiteralPath $log -Value 'Helper ready; waiting for Calvora Reseller to close.' -Encoding UTF8
  Set-Content -LiteralPath (Join-Path $here 'ready') -Value 'ready' -NoNewline -Encoding ASCII
  if (-not $app.WaitForExit(60000)) { throw 'Calvora Reseller did not close. Installation was not started.' }
  Add-Content -LiteralPath $log -Value 'Starting NSIS update.' -Encoding UTF8
  $arguments = '/S /UPDATE /R /D=' + $config.directory
  $installer = Start-Process -FilePath $config.installer -ArgumentList $arguments -WindowStyle Hidden -PassThru
  $null = $installer.Handle
  $installer.WaitForExit()
  $installer.Refresh()
  if ($installer.ExitCode -ne 0) { throw ('Installer failed (exit code ' + $installer.ExitCode + ').') }
  Add-Content -LiteralPath $log -Value 'Installation completed; NSIS requested application restart.' -Encoding UTF8
  exit 0
} catch {
  $message = 'Calvora Reseller update failed: ' + $_.Exception.Message + "`r`n`r`n" + 'Details: ' + $log + "`r`n" +
    'You can reopen Calvora Reseller or download it again from ' + $site + '/resellers.'
  try { Add-Content -LiteralPath $log -Value $message -Encoding UTF8 } catch { }
  Add-Type -AssemblyName System.Windows.Forms
  $null = [System.Windows.Forms.MessageBox]::Show($message, 'Calvora Reseller update',
    [System.Windows.Forms.MessageBoxButtons]::OK)
  exit 1
}
)PS1";

// The same steps in POSIX sh. A Windows installer cannot run natively, so it
// goes through the program named by CALVORA_INSTALLER_RUNNER (default: wine
// when it is on the PATH), as RUNNER INSTALLER "ARGUMENTS"; that program is
// looked for before "ready" is written, so a machine without one keeps the
// application open and the shell reports the helper's exit. config.json is
// read with awk, the one JSON-capable tool every POSIX system has.
constexpr std::string_view kInstallSh = R"SH(#!/bin/sh
# Calvora Reseller update helper: waits for the application to close, runs the
# installer silently into the application folder and reports a failure in
# update.log and on the desktop.
here=$(cd -- "$(dirname -- "$0")" && pwd -P) || exit 1
log="$here/update.log"
site='@SITE_URL@'
wait_ms=60000
poll_ms=100

fail() {
  message="Calvora Reseller update failed: $1

Details: $log
You can reopen Calvora Reseller or download it again from $site/resellers."
  printf '%s\n' "$message" >> "$log"
  if command -v notify-send >/dev/null 2>&1; then
    notify-send 'Calvora Reseller update' "$message" >/dev/null 2>&1
  elif command -v zenity >/dev/null 2>&1; then
    zenity --error --no-markup --title='Calvora Reseller update' --text="$message" >/dev/null 2>&1
  fi
  exit 1
}

# One member of config.json: a string, unescaped, or a number. Exit status 1
# when the member is missing or malformed.
config_value() {
  awk -v name="$1" '
    function hex(digits,   i, n) {
      n = 0
      for (i = 1; i <= length(digits); i++) {
        d = index("0123456789abcdef", tolower(substr(digits, i, 1)))
        if (d == 0) return -1
        n = n * 16 + d - 1
      }
      return n
    }
    function utf8(code) {
      if (code < 128) return sprintf("%c", code)
      if (code < 2048) return sprintf("%c%c", 192 + int(code / 64), 128 + code % 64)
      return sprintf("%c%c%c", 224 + int(code / 4096), 128 + int(code / 64) % 64, 128 + code % 64)
    }
    { text = text (NR > 1 ? "\n" : "") $0 }
    END {
      key = "\"" name "\":"
      at = index(text, key)
      if (at == 0) exit 1
      rest = substr(text, at + length(key))
      if (substr(rest, 1, 1) != "\"") {
        if (match(rest, /^[0-9]+/) == 0) exit 1
        printf "%s", substr(rest, 1, RLENGTH)
        exit 0
      }
      value = ""
      for (i = 2; i <= length(rest); i++) {
        c = substr(rest, i, 1)
        if (c == "\"") { printf "%s", value; exit 0 }
        if (c != "\\") { value = value c; continue }
        i++
        c = substr(rest, i, 1)
        if (c == "n") value = value "\n"
        else if (c == "t") value = value "\t"
        else if (c == "r") value = value "\r"
        else if (c == "b") value = value "\b"
        else if (c == "f") value = value "\f"
        else if (c == "u") {
          code = hex(substr(rest, i + 1, 4))
          if (code <= 0 || (code >= 55296 && code < 57344)) exit 1
          value = value utf8(code)
          i += 4
        } else value = value c
      }
      exit 1
    }' "$here/config.json"
}

# Alive and not a zombie waiting for its parent.
alive() {
  kill -0 "$1" 2>/dev/null || return 1
  if [ -r "/proc/$1/stat" ]; then
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
    [ "$state" != Z ] || return 1
  fi
  return 0
}

directory=$(config_value directory && printf x) || fail "The update configuration could not be read."
directory=${directory%x}
installer=$(config_value installer && printf x) || fail "The update configuration could not be read."
installer=${installer%x}
pid=$(config_value pid) || fail "The update configuration could not be read."
case $pid in
  '' | *[!0-9]*) fail "The update configuration could not be read." ;;
esac
alive "$pid" || fail "No process with id $pid is running."
[ -f "$installer" ] || fail "Installer is missing."
runner=${CALVORA_INSTALLER_RUNNER:-}
if [ -z "$runner" ]; then
  command -v wine >/dev/null 2>&1 || fail "No program to run the Windows installer: set CALVORA_INSTALLER_RUNNER or install wine."
  runner=wine
fi

printf '%s\n' "Helper ready; waiting for Calvora Reseller to close." > "$log" || fail "The log cannot be written."
printf 'ready' > "$here/ready" || fail "The ready file cannot be written."

waited=0
while alive "$pid"; do
  [ "$waited" -lt "$wait_ms" ] || fail "Calvora Reseller did not close. Installation was not started."
  sleep 0.1
  waited=$((waited + poll_ms))
done

printf '%s\n' "Starting NSIS update." >> "$log"
arguments="/S /UPDATE /R /D=$directory"
"$runner" "$installer" "$arguments" < /dev/null > /dev/null 2>&1
code=$?
[ "$code" -eq 0 ] || fail "Installer failed (exit code $code)."
printf '%s\n' "Installation completed; NSIS requested application restart." >> "$log"
exit 0
)SH";

// The address goes in verbatim between single quotes, so it must not contain one. It should also
// come without a final slash, because the scripts append "/resellers." to it.
std::string with_site(std::string_view text, std::string_view site_url) {
  std::string result(text);
  const auto at = result.find(kSitePlaceholder);
  // Only the first occurrence is replaced, and a text without the placeholder comes back
  // unchanged.
  if (at != std::string::npos) result.replace(at, kSitePlaceholder.size(), site_url);
  return result;
}

}  // namespace

// In this script the folder, log and site variables are set before the try block because the catch
// block uses them. The inner try around the log entry lets the message box appear even when the
// log cannot be written. /D= has to remain the last installer argument and unquoted: NSIS takes
// the rest of the command line as the directory, spaces included.
std::string install_ps1_text(std::string_view site_url) { return with_site(kInstallPs1, site_url); }

std::string install_sh_text(std::string_view site_url) { return with_site(kInstallSh, site_url); }

}  // namespace calvora::update
