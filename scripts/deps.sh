#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the run need, when they are missing.
set -euo pipefail
packages=(build-essential cmake pkg-config clang clang-format libclang-rt-14-dev libsdl2-dev
          libpng-dev libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev xvfb xauth x11-apps
          imagemagick netpbm hp2xx dpkg-dev desktop-file-utils man-db xdotool
          python3-pyvisa python3-pyvisa-py clang-tidy faketime libmosquitto-dev mosquitto
          mosquitto-clients)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
