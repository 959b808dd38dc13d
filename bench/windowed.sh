# Sourced by the benchmarks that run the windowed game: the build folder from the first argument
# (default build, relative to the repository), the game in it, xvfb-run, and the cores to pin to
# (CORES, default 0,1) with `pin` the command that pins there (empty where taskset cannot).
build=${1:-build}
case $build in /*) ;; *) build=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/$build ;; esac
bin=$build/vexalune
[ -x "$bin" ] || { echo "no $bin: build first" >&2; exit 2; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (tools/setup-deps.sh)" >&2; exit 2; }
cores=${CORES:-0,1}
[[ $cores =~ ^[0-9]+(,[0-9]+)*$ ]] || { echo "CORES=$cores: give core numbers such as 2,3" >&2; exit 2; }
pin="taskset -c $cores"
$pin true 2>/dev/null || pin=""
