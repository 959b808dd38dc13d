#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need. Idempotent: a machine that has
# them all is left untouched, so `make` stays fast after the first run.
#   --web   also what the web build and its browser tests need (emscripten, Chromium, font subsetting,
#           compressors) and a source entry for the archive, so SDL2 and Box2D can be built for wasm
#           from Debian's own sources.
set -euo pipefail
pkgs=(build-essential cmake pkg-config libsdl2-dev libbox2d-dev libglm-dev libstb-dev nlohmann-json3-dev
      libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core xvfb xauth libegl-dev libgles-dev
      mesa-utils libgl1-mesa-dri xdotool xclip valgrind libcli11-dev
      librsvg2-bin desktop-file-utils appstream
      clang-14 libclang-rt-14-dev  # the fuzz harness (tools/fuzz)
      gnuplot-nox  # the difficulty plot in docs/levels.md (tools/levels/difficulty.py)
      imagemagick)  # the contact sheets of every level at each screen size (tools/levels/contact-sheets.sh)
web=0
[ "${1:-}" = "--web" ] && web=1
if [ $web -eq 1 ]; then
  pkgs+=(emscripten dpkg-dev chromium python3-fonttools brotli)
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# Several builds may run apt at once on one machine: wait for the lock instead of failing.
apt_get() { $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"; }

updated=0
if [ $web -eq 1 ] && ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  # The binary entry's archive and suite, as a source entry beside it.
  src=/etc/apt/sources.list.d/vexalune-src.sources
  uri=$(grep -hsE '^URIs:' /etc/apt/sources.list.d/*.sources | grep -v -- '-security' | head -1 | awk '{print $2}')
  [ -n "$uri" ] || uri=$(grep -hsE '^deb ' /etc/apt/sources.list | grep -v -- '-security' | head -1 | awk '{print $2}')
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  [ -n "$uri" ] && [ -n "$suite" ] || { echo "setup-deps: no archive entry to add a source entry beside" >&2; exit 1; }
  echo "adding a source entry for $uri $suite"
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$suite" | $SUDO tee "$src" >/dev/null
  apt_get update -qq
  updated=1
fi

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
[ $updated -eq 1 ] || apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
