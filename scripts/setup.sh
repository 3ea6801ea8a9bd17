#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks. Usage: scripts/setup.sh [programs|all]
# "programs" is what building the programs needs (the main job); "all", the default,
# adds what the tests, benchmarks, man pages, fuzz targets and format check need.
# Needs root for apt-get; without root it only reports what is missing.
set -euo pipefail

what=${1:-all}
packages=(cmake ninja-build g++ pkg-config nlohmann-json3-dev libsqlite3-dev libcli11-dev
          libpulse-dev)
case $what in
  programs) ;;
  all)
    # zsh and fish: the tests try vzctl's completion in them; baresip, FUSE and hidapi:
    # the tests of the baresip client and of real handsets; pulseaudio: the tests of the
    # station's sound devices from a sound server; Qt 6, Xvfb and xdotool: the display
    # (vz-display) and its tests on a private X server.
    packages+=(googletest libgtest-dev libgmock-dev libbenchmark-dev clang-format help2man
               clang-14 libclang-rt-14-dev zsh fish baresip-core libfuse3-dev fuse3
               libhidapi-dev pulseaudio pulseaudio-utils qt6-base-dev xvfb xdotool
               fonts-dejavu-core dbus)
    ;;
  *)
    echo "usage: scripts/setup.sh [programs|all]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
