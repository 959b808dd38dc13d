#!/usr/bin/env bash
# Fails when game, front-end or level-element code includes anything but the standard library and
# platform/; the level elements see only platform/ and themselves.
set -u
src=${1:-src}
bad=$({ grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$src"/game/* "$src"/frontend/* "$src"/play/* "$src"/endless/* 2>/dev/null |
    grep -vE '#[[:space:]]*include[[:space:]]*"(platform|game|frontend|play|elements|endless)/[A-Za-z0-9_]+\.h"'
  grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$src"/elements/* 2>/dev/null |
    grep -vE '#[[:space:]]*include[[:space:]]*"(platform|elements)/[A-Za-z0-9_]+\.h"'
} | grep -vE '#[[:space:]]*include[[:space:]]*<[a-z_]+>')
if [ -n "$bad" ]; then
  echo "game code may include only platform/, its own headers and the standard library (elements: platform/ and elements/):" >&2
  echo "$bad" >&2
  exit 1
fi
