#!/usr/bin/env bash
# Fails when game or front-end code includes anything but the standard library and platform/.
set -u
src=${1:-src}
bad=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$src"/game/* "$src"/frontend/* "$src"/play/* 2>/dev/null |
  grep -vE '#[[:space:]]*include[[:space:]]*"(platform|game|frontend|play)/[A-Za-z0-9_]+\.h"' |
  grep -vE '#[[:space:]]*include[[:space:]]*<[a-z_]+>')
if [ -n "$bad" ]; then
  echo "game code may include only platform/, its own headers and the standard library:" >&2
  echo "$bad" >&2
  exit 1
fi
