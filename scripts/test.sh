#!/usr/bin/env bash
# Builds and runs every test: the native suites, the same suites under
# AddressSanitizer + UndefinedBehaviorSanitizer, the Windows build under wine,
# and a short run of every fuzzer. Every stage runs; the exit code is non-zero
# if any of them failed. No benchmark is built here (scripts/bench.sh does).
# After the native build, each later stage is built in the background while
# the stage before it runs its tests.
#
# With CI=true a missing tool fails the run with its name, and the configure
# step fails where a part of the suites would be left out for want of one;
# elsewhere those parts are left out with a configure message.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
run_start=$SECONDS

bash scripts/deps.sh test || exit 1

# The tools the suites drive from outside, by the name a user would install.
if [ "${CI:-}" = true ]; then
  missing=()
  for tool in Xvfb xvfb-run xdotool x86_64-w64-mingw32-g++ powerpc-linux-gnu-gcc qemu-ppc clang ccache; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  # Debian's wine64 package keeps its loader out of PATH (as cmake/mingw-w64.cmake knows).
  command -v wine64 >/dev/null 2>&1 || command -v wine >/dev/null 2>&1 || [ -x /usr/lib/wine/wine64 ] ||
    missing+=(wine64)
  if [ ${#missing[@]} -gt 0 ]; then
    echo "FAILED: CI=true and missing: ${missing[*]}"
    exit 1
  fi
fi

passed=0
failed=0
failures=()
logs=build-logs
mkdir -p "$logs"

timings=()
step() { printf '\n=== %s ===\n' "$*"; stage_start=$SECONDS; }
# stage_time NAME: the time since the last step, kept for the summary.
stage_time() {
  local t=$((SECONDS - stage_start))
  timings+=("$(printf '%-17s %3d min %02d s' "$1" $((t / 60)) $((t % 60)))")
  printf -- '--- %s took %d min %02d s\n' "$1" $((t / 60)) $((t % 60))
}

# suite_build NAME BUILD_DIR CMAKE_ARGS... : configure and build; 1 on failure.
suite_build() {
  local name=$1 dir=$2
  shift 2
  if ! cmake -S . -B "$dir" -G Ninja "$@" >"$logs/$name-configure.log" 2>&1; then
    tail -30 "$logs/$name-configure.log"
    failures+=("$name: configure")
    return 1
  fi
  if ! cmake --build "$dir" -j "$jobs" >"$logs/$name-build.log" 2>&1; then
    grep -E 'error|FAILED' "$logs/$name-build.log" | head -40
    failures+=("$name: build")
    return 1
  fi
}
# suite_test NAME BUILD_DIR : runs the suite's tests and counts them.
suite_test() {
  local name=$1 dir=$2
  # How many tests the suite defines, to compare with how many ran.
  local defined
  defined=$(ctest --test-dir "$dir" -N 2>/dev/null | sed -nE 's/^Total Tests: ([0-9]+)$/\1/p')
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" 2>&1 | tee "$logs/$name-ctest.log"
  local summary total bad
  summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$logs/$name-ctest.log" | tail -1)
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$summary")
  if [ -z "$summary" ]; then
    failures+=("$name: no test ran")
    return
  fi
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  [ "$bad" -eq 0 ] || failures+=("$name: $bad failed")
  # Tests CTest lists as not run (skipped or disabled) did not run either.
  local not_run ran
  not_run=$(grep -cE '^[[:space:]]+[0-9]+ - .* \((Skipped|Disabled)\)$' "$logs/$name-ctest.log")
  ran=$((total - not_run))
  if [ -z "$defined" ] || [ "$ran" -lt "$defined" ]; then
    failures+=("$name: $ran of ${defined:-?} defined tests ran")
  fi
}

# The native and Windows suites test the product as it ships; the sanitizer
# build keeps line tables (-g1), which is all its reports need.
source scripts/release_flags.sh

# One compile cache for the native build and the demo job's clean build
# folder (the README's main job, below), so that the demo compiles the
# product from the native build's objects: ccache with its cache in
# build-ccache/, kept between runs, paths below this tree written relative
# (the two folders' compile lines are then alike). A compiler launcher given
# in CMAKE_CXX_COMPILER_LAUNCHER, or the one the native build folder already
# has, is used instead.
launcher=${CMAKE_CXX_COMPILER_LAUNCHER:-$(sed -nE 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]+=(.+)$/\1/p' \
  build/CMakeCache.txt 2>/dev/null)}
launcher=${launcher:-ccache}
if [ "$launcher" = ccache ]; then
  export CCACHE_DIR=$root/build-ccache CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=4G
fi

# SDL2 and Dear ImGui for the Windows launcher and game: cross-built once from
# Debian's source packages (reused by later runs), beside the native build,
# since much of their time is SDL's configure step on one processor. They are
# done before the native tests start.
step "native build, and SDL2 + Dear ImGui for Windows beside it"
# ends_with_this_run PGID: the process group ends when this script does, even
# killed outright (SIGKILL runs no trap), by a watcher in a group of its own.
ends_with_this_run() {
  local run=$$
  set -m
  (while kill -0 "$run" 2>/dev/null; do sleep 2; done; kill -TERM -- -"$1") >/dev/null 2>&1 &
  set +m
}
# In a process group of its own: a background job of a script ignores Ctrl-C,
# so an interrupted run ends the whole group itself.
setsid bash scripts/win-deps.sh build-win/deps >"$logs/windows-deps.log" 2>&1 &
deps_pid=$!
ends_with_this_run "$deps_pid"
lane_pid=
trap 'kill -TERM -- -"$deps_pid" ${lane_pid:+-"$lane_pid"} 2>/dev/null; exit 130' INT TERM HUP
native_built=0
suite_build native build "${release[@]}" -DTL_BENCH=OFF \
  -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" && native_built=1
deps_built=1
if ! wait "$deps_pid"; then
  tail -20 "$logs/windows-deps.log"
  failures+=("windows: SDL2 and Dear ImGui")
  deps_built=0
fi
stage_time "native build"

# The later stages' builds run one after another in the background at idle
# priority while the tests run: the tests keep the processors they ask for,
# and the builds take what the tests leave (a test waiting on a window, a
# server or a child process leaves a processor idle). Each build leaves its
# status in $lane; the tests of a stage wait for it.
lane=$logs/lane
rm -rf "$lane"
mkdir -p "$lane"
# lane_build NAME COMMAND... : runs the build of stage NAME, its messages,
# failures, time and status kept for the stage's tests.
lane_build() {
  local name=$1 began=$SECONDS status=ok
  shift
  failures=()
  if ! "$@" >"$lane/$name.out" 2>&1; then
    [ ${#failures[@]} -gt 0 ] || failures=("$name: build")
    printf '%s\n' "${failures[@]}" >"$lane/$name.failures"
    status=failed
  fi
  echo $((SECONDS - began)) >"$lane/$name.time"
  echo "$status" >"$lane/$name.status"
}
# built NAME: waits for the build of NAME; 0 if it built, else its messages
# are shown and its failures counted.
built() {
  local name=$1
  while [ ! -s "$lane/$name.status" ] && kill -0 "$lane_pid" 2>/dev/null; do sleep 1; done
  if [ "$(cat "$lane/$name.status" 2>/dev/null)" = ok ]; then return 0; fi
  cat "$lane/$name.out" 2>/dev/null
  if [ -f "$lane/$name.failures" ]; then
    mapfile -t -O "${#failures[@]}" failures <"$lane/$name.failures"
  else
    failures+=("$name: build did not finish")
  fi
  return 1
}
# build_time NAME: the build's time as the summary shows it.
build_time() {
  local t
  t=$(cat "$lane/$1.time" 2>/dev/null) || return
  timings+=("$(printf '%-17s %3d min %02d s  (beside the tests before it)' "$1 build" $((t / 60)) $((t % 60)))")
}

# demo_job: the README's main job as a new user runs it, `scripts/demo.sh
# --no-gui` in a clean build folder (build-demo) without a display, from the
# build to the demo program's output (demo/expected_output.txt); a missing
# target or install step fails it. Its output is in $logs/demo.log.
demo_job() {
  rm -rf build-demo
  local status=0
  env -u DISPLAY -u WAYLAND_DISPLAY CMAKE_C_COMPILER_LAUNCHER="$launcher" CMAKE_CXX_COMPILER_LAUNCHER="$launcher" \
    TL_BUILD_DIR=build-demo bash scripts/demo.sh --no-gui >"$logs/demo.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    failures=("demo: scripts/demo.sh --no-gui exited with $status (see $logs/demo.log)")
  elif [[ "$(cat "$logs/demo.log")" != *"$(cat demo/expected_output.txt)"* ]]; then
    failures=("demo: scripts/demo.sh --no-gui did not print the demo program's output (see $logs/demo.log)")
  else
    return 0
  fi
  tail -25 "$logs/demo.log"
  return 1
}

# The Windows build and its tests run wine in a prefix of their own.
export WINEDEBUG=-all WINEPREFIX="${WINEPREFIX:-$root/build-win/.wine}"
# In a process group of its own (job control on for this one job), so that
# an interrupted run can end it.
set -m
(
  chrt --idle -p 0 "$BASHPID" >/dev/null 2>&1 || renice -n 19 -p "$BASHPID" >/dev/null 2>&1
  lane_build sanitizers suite_build sanitizers build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DTL_SANITIZE=ON -DTL_BENCH=OFF
  if [ "$deps_built" = 1 ]; then
    # The wine tests of the installation folder take the demo disc from the
    # native build.
    lane_build windows suite_build windows build-win "${release[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTL_BENCH=OFF \
      -DTL_WIN_DEPS="$root/build-win/deps" -DTL_NATIVE_BUILD="$root/build"
  fi
  # Beside the Windows tests, whose wine and virtual display leave processors
  # idle: the fuzzers' build (clang, no cache to share), then the demo job
  # (mostly compile-cache hits of the native build).
  lane_build fuzzers bash scripts/fuzz.sh build
  lane_build demo demo_job
) &
lane_pid=$!
set +m
ends_with_this_run "$lane_pid"

step "native tests (the sanitizer build beside them)"
[ "$native_built" = 1 ] && suite_test native build
stage_time "native tests"

step "sanitizer tests"
built sanitizers && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 suite_test sanitizers build-asan
build_time sanitizers
stage_time "sanitizer tests"

step "Windows tests under wine"
[ "$deps_built" = 1 ] && built windows && suite_test windows build-win
build_time windows
stage_time "windows tests"

step "demo: scripts/demo.sh --no-gui in a clean build folder"
if built demo; then
  passed=$((passed + 1))
  echo "The demo program's output appeared; exit code 0 ($logs/demo.log)"
else
  failed=$((failed + 1))
fi
t=$(cat "$lane/demo.time" 2>/dev/null) &&
  timings+=("$(printf '%-17s %3d min %02d s  (beside the tests before it)' "demo job" $((t / 60)) $((t % 60)))")

step "fuzzers (${FUZZ_SECONDS:-20} s each, two at a time)"
if built fuzzers && bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  failures+=("fuzzers")
fi
wait "$lane_pid"
trap - INT TERM HUP
build_time fuzzers
stage_time "fuzzers"

step "summary"
for t in "${timings[@]}"; do echo "$t"; done
total_time=$((SECONDS - run_start))
printf '%-17s %3d min %02d s\n' total $((total_time / 60)) $((total_time % 60))
for f in "${failures[@]}"; do echo "FAILED: $f"; done
echo "$passed passed, $failed failed"
[ ${#failures[@]} -eq 0 ]
