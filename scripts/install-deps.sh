#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when they are there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-mixer-dev libgtk-3-dev libstb-dev libepoxy-dev libegl-dev libegl-mesa0 libgl1-mesa-dri libx11-dev
  xvfb x11-apps imagemagick sox lame
  libfontconfig-dev fonts-dejavu-core libxtst-dev libdbus-1-dev dbus-daemon dbus-bin
  xauth xdg-utils
  libjpeg62-turbo-dev zlib1g-dev
  assimp-testmodels libassimp-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  echo "installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
