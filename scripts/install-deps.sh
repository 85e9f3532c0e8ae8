#!/usr/bin/env bash
# Installs the Debian 12 packages this project needs, but only those that are missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-math-dev
  qt6-base-dev qt6-svg-dev
  libxml2-utils librsvg2-bin
  poppler-utils fonts-dejavu-core
  # The fonts of a usual desktop (a browser or an office suite brings them): the
  # widget tests run among them as on a user's machine.
  fonts-noto-mono fonts-liberation2 fonts-urw-base35
  # One compiler cache for every build of the test command.
  ccache
  clang libclang-rt-14-dev llvm-14
  xvfb openbox xdotool x11-utils xclip
  qt6-translations-l10n
  dpkg-dev file desktop-file-utils appstream lintian man-db
  cups printer-driver-cups-pdf
  libreoffice-calc-nogui locales
  emscripten nodejs chromium chromium-driver python3-selenium
  firefox-esr webkit2gtk-driver python3-websockets
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# npm, for the page's audit tool (tests/web/package.json): Debian's nodejs
# comes without it, other builds of node bring their own.
if ! command -v npm > /dev/null; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends npm
fi

# The spreadsheet check opens tables as a German and as an American user.
for loc in de_DE en_US; do
  if ! locale -a | grep -qx "$loc.utf8"; then
    echo "Generating the locale $loc.UTF-8"
    $SUDO localedef -i "$loc" -f UTF-8 "$loc.UTF-8"
  fi
done
