# Sourced by the benchmarks that can run beside a fixed background load, as a player's desktop has
# other work: LOAD=n busy processes, one on each of n cores outside `cores` (the measured ones), on
# LOAD_CORES (a list or a range such as 10-13; default the first n outside `cores`). Their ids go
# into `loaders`, for the caller's exit trap to end.
loaders=()
start_background_load() {
  local load=${LOAD:-0} free=() part c i
  [[ $load =~ ^[0-9]+$ ]] || { echo "LOAD=$load: a whole number of busy processes" >&2; exit 2; }
  [ "$load" -gt 0 ] || return 0
  if [ -n "${LOAD_CORES:-}" ]; then
    for part in ${LOAD_CORES//,/ }; do
      [[ $part =~ ^([0-9]+)(-([0-9]+))?$ ]] || { echo "LOAD_CORES=$LOAD_CORES: give cores such as 10-13 or 10,11" >&2; exit 2; }
      free+=($(seq "${BASH_REMATCH[1]}" "${BASH_REMATCH[3]:-${BASH_REMATCH[1]}}"))
    done
  else
    for c in $(seq 0 $(($(nproc) - 1))); do [[ ",$cores," == *",$c,"* ]] || free+=("$c"); done
  fi
  [ "${#free[@]}" -ge "$load" ] || { echo "LOAD=$load: only ${#free[@]} cores for it" >&2; exit 2; }
  for ((i = 0; i < load; ++i)); do
    taskset -c "${free[$i]}" bash -c 'while :; do :; done' &
    loaders+=("$!")
  done
  echo "background load: $load busy processes on cores ${free[*]:0:$load}"
}
