#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need. Idempotent: a machine that has
# them all is left untouched, so `make` stays fast after the first run.
set -euo pipefail
pkgs=(build-essential cmake pkg-config libsdl2-dev libbox2d-dev libglm-dev libstb-dev nlohmann-json3-dev
      libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core xvfb xauth libegl-dev libgles-dev
      mesa-utils libgl1-mesa-dri xdotool xclip valgrind libcli11-dev
      librsvg2-bin desktop-file-utils appstream
      clang-14 libclang-rt-14-dev  # the fuzz harness (tools/fuzz)
      gnuplot-nox)  # the difficulty plot in docs/levels.md (tools/levels/difficulty.py)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# Several builds may run apt at once on one machine: wait for the lock instead of failing.
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
