#!/usr/bin/env bash
# The web build's tests, for ctest: `run.sh replay NATIVE` replays the stored solutions on the wasm
# build of the headless runner under Node beside the native one; `run.sh browser` plays the site in
# headless Chromium. Without the web toolchain (make web installs it) both are skipped (exit 77).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VX_WEB_BUILD:-$root/build-web}
mode=${1:?usage: run.sh replay NATIVE_BINARY | browser}
if ! command -v emcc >/dev/null || ! dpkg-query -W -f='${Status}' emscripten 2>/dev/null | grep -q "ok installed"; then
  echo "skipped: no web toolchain (make web installs it)"
  exit 77
fi
mkdir -p "$build"
case "$mode" in
  replay)
    "$root/tools/web/build.sh" "$build" vexalune-node >"$build/replay-build.log" 2>&1 \
      || { cat "$build/replay-build.log"; exit 1; }
    exec python3 "$root/tests/web/node_replay.py" "$2" "$build/src/engine/web/vexalune-node.js" "$root/assets"
    ;;
  browser)
    command -v chromium >/dev/null || { echo "skipped: no chromium (make web installs it)"; exit 77; }
    "$root/tools/web/build.sh" "$build" site >"$build/site-build.log" 2>&1 || { cat "$build/site-build.log"; exit 1; }
    cd "$root/tests/web"
    # The pinned playwright-core, from the lock file.
    [ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund --loglevel=error
    VX_SITE="$build/site" exec node --test --test-concurrency=1 "$root/tests/web/"
    ;;
  *) echo "run.sh: unknown mode $mode" >&2; exit 2 ;;
esac
