#!/usr/bin/env bash
# Builds and runs every test: the native suites, the same suites under
# AddressSanitizer + UndefinedBehaviorSanitizer, the Windows build under wine,
# and a short run of every fuzzer. Every stage runs; the exit code is non-zero
# if any of them failed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

bash scripts/deps.sh test || exit 1

passed=0
failed=0
failures=()
logs=build-logs
mkdir -p "$logs"

step() { printf '\n=== %s ===\n' "$*"; }

# run_suite NAME BUILD_DIR CMAKE_ARGS... : configure, build and ctest one build folder.
run_suite() {
  local name=$1 dir=$2
  shift 2
  step "$name"
  if ! cmake -S . -B "$dir" -G Ninja "$@" >"$logs/$name-configure.log" 2>&1; then
    tail -30 "$logs/$name-configure.log"
    failures+=("$name: configure")
    return
  fi
  if ! cmake --build "$dir" -j "$jobs" >"$logs/$name-build.log" 2>&1; then
    grep -E 'error|FAILED' "$logs/$name-build.log" | head -40
    failures+=("$name: build")
    return
  fi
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
}

run_suite native build -DCMAKE_BUILD_TYPE=RelWithDebInfo

ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite sanitizers build-asan -DCMAKE_BUILD_TYPE=Debug -DTL_SANITIZE=ON -DTL_BENCH=OFF

export WINEDEBUG=-all WINEPREFIX="${WINEPREFIX:-$root/build-win/.wine}"
# SDL2 and Dear ImGui for the Windows launcher: cross-built once from
# Debian's source packages, reused by later runs. The wine tests of the
# installation folder take the demo disc from the native build.
if ! bash scripts/win-deps.sh build-win/deps >"$logs/windows-deps.log" 2>&1; then
  tail -20 "$logs/windows-deps.log"
  failures+=("windows: SDL2 and Dear ImGui")
fi
run_suite windows build-win -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTL_BENCH=OFF \
  -DTL_WIN_DEPS="$root/build-win/deps" -DTL_NATIVE_BUILD="$root/build"

step "fuzzers (${FUZZ_SECONDS:-20} s each)"
if bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  failures+=("fuzzers")
fi

step "summary"
for f in "${failures[@]}"; do echo "FAILED: $f"; done
echo "$passed passed, $failed failed"
[ ${#failures[@]} -eq 0 ]
