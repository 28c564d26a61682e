#!/usr/bin/env bash
# Windows builds of the libraries the shell links besides zlib: the Brotli
# decoder and OpenSSL's libcrypto, made with the mingw-w64 cross compiler from
# Debian's own source packages (fetched from deb.debian.org through a private
# apt source list; nothing is committed). Built once and kept:
#   scripts/windows_libraries.sh <folder>   ->  <folder>/prefix/{include,lib}
# A second run with a complete prefix does nothing.
set -euo pipefail
FOLDER="$(mkdir -p "${1:?folder for the Windows libraries}" && cd "$1" && pwd)"
PREFIX="$FOLDER/prefix"
COMPLETE="$PREFIX/complete"
[[ -f "$COMPLETE" ]] && exit 0

DEBIAN_ARCHIVE="http://deb.debian.org/debian"
DEBIAN_KEYRING="/usr/share/keyrings/debian-archive-keyring.gpg"
SOURCE_PACKAGES=(brotli openssl)
CROSS=x86_64-w64-mingw32
CROSS_CC="$CROSS-gcc-posix"
JOBS="$(nproc)"

APT_DIR="$FOLDER/apt"
SOURCES="$FOLDER/sources"
STAGING="$FOLDER/prefix.partial"

# The suite of this machine's Debian, so that the sources are those of the
# packages installed here.
suite() {
  local codename=""
  [[ -r /etc/os-release ]] && codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  echo "${codename:-bookworm}"
}

apt_private() {
  apt-get -q -o Dir::Etc::SourceList="$APT_DIR/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$APT_DIR/lists" -o Dir::Cache="$APT_DIR/cache" -o Debug::NoLocking=1 "$@"
}

# apt-get source checks the signed index and the files' checksums, then
# unpacks with the Debian patches applied. Into a side folder first, so that
# a failed fetch leaves nothing that looks complete.
fetch_sources() {
  local fetching="$SOURCES.partial" log="$FOLDER/fetch.log"
  rm -rf "$fetching" && mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial" "$fetching"
  echo "deb-src [signed-by=$DEBIAN_KEYRING] $DEBIAN_ARCHIVE $(suite) main" >"$APT_DIR/sources.list"
  if ! apt_private update >"$log" 2>&1 ||
    ! (cd "$fetching" && apt_private source "${SOURCE_PACKAGES[@]}") >>"$log" 2>&1; then
    cat "$log" >&2
    echo "Unable to fetch the Debian source packages ${SOURCE_PACKAGES[*]} from $DEBIAN_ARCHIVE" >&2
    return 1
  fi
  mv "$fetching" "$SOURCES"
}

source_folder() {
  local found
  found="$(find "$SOURCES" -mindepth 1 -maxdepth 1 -type d -name "$1-[0-9]*" | sort | tail -n 1)"
  [[ -n "$found" ]] || { echo "The unpacked source of $1 is missing in $SOURCES" >&2; return 1; }
  echo "$found"
}

# The decoder the shell links, the encoder its tests compress with, and the
# common part of both: static libraries and the headers.
BROTLI_PARTS=(common dec enc)
build_brotli() {
  local source objects
  source="$(source_folder brotli)"
  objects="$FOLDER/brotli-objects"
  for part in "${BROTLI_PARTS[@]}"; do
    rm -rf "${objects:?}/$part" && mkdir -p "$objects/$part"
    # xargs fails when any compile fails.
    printf '%s\n' "$source"/c/"$part"/*.c | xargs -P "$JOBS" -I{} sh -c \
      '$0 -O2 -I"$1" -c "$2" -o "$3/$(basename "$2" .c).o"' "$CROSS_CC" "$source/c/include" {} "$objects/$part"
    $CROSS-ar rcs "$STAGING/lib/libbrotli$part.a" "$objects/$part"/*.o
  done
  cp -r "$source/c/include/brotli" "$STAGING/include/"
}

# libcrypto with what the update check uses (EC keys on P-256, ECDSA, SHA-256,
# base64) and the rest left out; no assembler, no DLLs, no configuration file.
OPENSSL_LEFT_OUT=(
  no-shared no-asm no-tests no-legacy no-engine no-dso no-module no-deprecated no-ssl no-tls no-dtls no-sock
  no-ui-console no-autoload-config no-async no-threads no-uplink no-padlockeng no-capieng no-loadereng
  no-afalgeng no-aria no-bf no-blake2 no-camellia no-cast no-chacha no-cmac no-cms no-comp no-ct no-des no-dh
  no-dsa no-ec2m no-idea no-md4 no-mdc2 no-ocb no-ocsp no-poly1305 no-rc2 no-rc4 no-rmd160 no-scrypt no-seed
  no-siphash no-siv no-sm2 no-sm3 no-sm4 no-srp no-srtp no-ts no-whirlpool no-cmp no-rfc3779 no-ktls no-gost
)

build_openssl() {
  local source
  source="$(source_folder openssl)"
  # Without ccache: OpenSSL's make writes generated headers while it
  # compiles, and a cached object must never stand for another configuration.
  (cd "$source" &&
    CC="$CROSS_CC" AR="$CROSS-ar" RANLIB="$CROSS-ranlib" RC="$CROSS-windres" \
      ./Configure mingw64 --prefix=/calvora-windows --openssldir=/calvora-windows/ssl "${OPENSSL_LEFT_OUT[@]}" \
      >/dev/null &&
    make -j"$JOBS" build_generated >/dev/null && make -j"$JOBS" libcrypto.a >/dev/null)
  cp "$source/libcrypto.a" "$STAGING/lib/"
  mkdir -p "$STAGING/include/openssl"
  cp "$source"/include/openssl/*.h "$STAGING/include/openssl/"
}

[[ -d "$SOURCES" ]] || fetch_sources
rm -rf "$STAGING" && mkdir -p "$STAGING/lib" "$STAGING/include"
echo "Building the Windows libraries (Brotli decoder, libcrypto) from Debian's sources in $FOLDER"
build_brotli
build_openssl
for package in "${SOURCE_PACKAGES[@]}"; do basename "$(source_folder "$package")"; done >"$STAGING/complete"
rm -rf "$PREFIX" && mv "$STAGING" "$PREFIX"
