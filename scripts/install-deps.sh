#!/usr/bin/env bash
# Installs the Debian 12 packages this project needs, but only those that are missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-math-dev
  qt6-base-dev
  poppler-utils fonts-dejavu-core
  clang libclang-rt-14-dev llvm-14
  xvfb openbox xdotool x11-utils xclip
  qt6-translations-l10n
  dpkg-dev file desktop-file-utils appstream lintian man-db
  cups printer-driver-cups-pdf
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
