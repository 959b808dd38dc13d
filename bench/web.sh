#!/usr/bin/env bash
# The web build's budget: download size, first frame, memory over a session (bench/web.js).
# usage: bench/web.sh [BUILD] [--runs N] [--session SECONDS]   (BUILD: default build-web)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-web}
shift || true
[ -d "$root/tests/web/node_modules/playwright-core" ] || (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
echo "machine: $(nproc) cores; $(uptime | sed 's/.*load/load/')"
node "$root/bench/web.js" "$build/site" "$@"
