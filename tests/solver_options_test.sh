#!/usr/bin/env bash
# The level tools' command lines: each case's exit code and the words its message must hold.
# usage: solver_options_test.sh SOLVE PLAY
set -uo pipefail
solve=$1 play=$2
failed=0
check() {  # TOOL EXPECTED_CODE WORDS -- ARGS...
  local tool=$1 want=$2 words=$3
  shift 4
  local out code
  out=$(timeout 60 "$tool" "$@" 2>&1)
  code=$?
  if [ "$code" != "$want" ] || [[ "$out" != *"$words"* ]]; then
    echo "FAIL: $(basename "$tool") $*: exit $code (wanted $want), output: ${out:0:300}"
    failed=1
  fi
}
check "$solve" 2 "usage: vexalune-solve" --
check "$solve" 2 "usage: vexalune-solve" -- --help
check "$solve" 2 "usage: vexalune-solve" -- level01 --bogus
check "$solve" 2 "vexalune-solve: --budget needs a value" -- level01 --budget
check "$solve" 2 "vexalune-solve: --budget takes a number" -- level01 --budget abc
check "$solve" 2 "vexalune-solve: --beam takes a number" -- level01 --beam 2.5
check "$solve" 2 "nolevel is no level of" -- nolevel --budget 1
check "$play" 2 "usage: vexalune-play" -- level01 level02
check "$play" 2 "vexalune-play: --json needs a value" -- level01 --json
check "$play" 2 "vexalune-play: --attempts takes a number" -- level01 --attempts x
# The last of an option given twice counts: no attempt is played.
check "$play" 0 "level01" -- level01 --attempts 5 --attempts 0 --blind 0
exit $failed
