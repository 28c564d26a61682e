# Sourced by ./run, ./test and ./bench: installs what is missing on a fresh
# Debian machine (Debian packages with apt, npm packages with npm ci), then
# configures and builds incrementally into build/.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${CALVORA_BUILD_DIR:-$ROOT/build}"

DEBIAN_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libssl-dev zlib1g-dev libbrotli-dev nlohmann-json3-dev libgtest-dev libgmock-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libgl1-mesa-dri
  webkit2gtk-driver xvfb xauth xdotool x11-utils
  libboost-dev libjemalloc-dev libsodium-dev libsqlite3-dev libcurl4-openssl-dev sqlite3 libpq-dev postgresql nginx-light
  libcairo2-dev libpango1.0-dev fonts-dejavu-core poppler-utils
  chromium unzip python3
  clang libclang-rt-dev
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
  nodejs npm
)

install_debian_packages() {
  local missing=()
  for pkg in "${DEBIAN_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  # Node.js may come from outside Debian's packages on a developer machine.
  if command -v node >/dev/null && command -v npm >/dev/null; then
    local filtered=()
    for pkg in "${missing[@]}"; do
      [[ "$pkg" == nodejs || "$pkg" == npm ]] || filtered+=("$pkg")
    done
    missing=("${filtered[@]}")
  fi
  if ((${#missing[@]})); then
    echo "Installing Debian packages: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

install_npm_packages() {
  local stamp="$ROOT/node_modules/.package-lock.json"
  if [[ ! -f "$stamp" || "$ROOT/package-lock.json" -nt "$stamp" ]]; then
    echo "Installing npm packages (npm ci)"
    (cd "$ROOT" && npm ci --no-audit --no-fund)
  fi
}

build_all() {
  if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja
  fi
  ninja -C "$BUILD_DIR" -j "$(nproc)"
}

bootstrap() {
  install_debian_packages
  install_npm_packages
  build_all
}
