#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages the build, the program and the tests need,
# when any of them is missing.
set -euo pipefail

packages=(
  g++ make cmake pkg-config clang-format git clang libclang-rt-14-dev
  qt6-base-dev libqscintilla2-qt6-l10n libxcb1-dev
  libsqlite3-dev sqlite3
  libpsl-dev publicsuffix libidn2-dev libunistring-dev
  libgmime-3.0-dev libarchive-dev libxml2-dev libpoppler-private-dev libuchardet-dev zlib1g-dev libgsf-1-dev libpff-dev libbfio-dev pff-tools
  libc-ares-dev dnsmasq-base unbound python3-email-validator python3-dnspython poppler-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-zenhei fonts-arphic-uming
  qt6-translations-l10n locales
  desktop-file-utils appstream
  xvfb openbox xdotool x11-utils
  man-db dpkg-dev file lintian patch
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The locales whose date and time formats and code pages the tests check.
for spec in "en_US UTF-8 en_US.UTF-8" "zh_CN UTF-8 zh_CN.UTF-8" "zh_CN GBK zh_CN.GBK" "zh_HK UTF-8 zh_HK.UTF-8"; do
  read -r source charset name <<<"$spec"
  normalized="$(echo "${name%%.*}.${charset//-/}" | tr 'A-Z' 'a-z')"
  if ! locale -a | tr 'A-Z' 'a-z' | grep -qx "$normalized"; then
    echo "Generating locale $name"
    localedef -i "$source" -f "$charset" "$name"
  fi
done
