#!/usr/bin/env bash
# Runs a test program of the sanitized build. Mesa's software GL driver leaks a little at exit and is
# unloaded before the leak check runs, so its frames cannot be named in a suppression; preloading it
# keeps them mapped, and tests/lsan.supp then names them. Leaks in our own code still fail the test.
root=$(cd "$(dirname "$0")/.." && pwd)
preload=""
for lib in /usr/lib/*/dri/swrast_dri.so /usr/lib/*/libEGL_mesa.so.0 /usr/lib/*/libGLX_mesa.so.0; do
  [ -e "$lib" ] && preload="$preload${preload:+:}$lib"
done
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
if [ -n "$preload" ]; then
  # ASan wants to come first among the loaded libraries; the preloaded drivers need no checking.
  export ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export LD_PRELOAD="$preload${LD_PRELOAD:+:$LD_PRELOAD}"
fi
exec "$@"
