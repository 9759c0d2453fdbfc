#!/usr/bin/env bash
# Installs the Debian 12 packages Quillo needs to build, run and test.
# Uses sudo when not root; does nothing when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev libgl-dev qt6-charts-dev libqt6opengl6-dev
  libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev libssl-dev
  libxcb1-dev libxcb-keysyms1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  fonts-wqy-microhei
  xvfb xauth xdotool trayer imagemagick x11-utils dbus-bin
  openssl ccache
  libsqlite3-dev libxlsxwriter-dev libminizip-dev qt6-translations-l10n
  # Traditional script read as simplified: the library, its data, and opencc_dict
  # (package opencc), which turns the data into the tables of a cross build.
  libopencc-dev libopencc-data opencc
  desktop-file-utils appstream python3-openpyxl librsvg2-bin dex
  python3-pyatspi at-spi2-core
  openbox
  # Opens exported CSV files the way a spreadsheet user does (tests only).
  libreoffice-calc-nogui
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
