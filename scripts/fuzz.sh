#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 60), starting from corpora the fixture builders write.
# Fuzzers run FUZZ_JOBS at a time (default 2), each for its full time.
# `scripts/fuzz.sh build` only builds them.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
parallel=${FUZZ_JOBS:-2}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTL_FUZZ=ON -DTL_TESTS=OFF -DTL_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzzers
[ "$seconds" = build ] && exit 0

corpus=build-fuzz/corpus
mkdir -p "$corpus"
[ -x build-fuzz/fuzz/fuzz_seeds ] && build-fuzz/fuzz/fuzz_seeds "$corpus"

# run_fuzzer PATH: one fuzzer for `seconds`, its output in build-fuzz/NAME.log.
run_fuzzer() {
  local fuzzer=$1 name
  name=$(basename "$fuzzer")
  mkdir -p "$corpus/$name"
  # Every fuzzer holds its parser to bounded memory: 2 GiB, as libFuzzer's
  # default.
  local limits=(-rss_limit_mb=2048)
  # AddressSanitizer's quarantine of freed memory (256 MiB by default) would
  # count against a small limit by itself: keep it small there.
  local asan_options=${ASAN_OPTIONS:-}
  case "$name" in
    # The whole-path fuzzer, the parsers of the settings files and the zip
    # reader (whose output is bounded by design) hold every input to 256 MiB
    # and 20 s.
    disc_path_fuzz | kit_ini_fuzz | launcher_ini_fuzz | zip_fuzz)
      limits=(-rss_limit_mb=256 -timeout=20)
      asan_options="quarantine_size_mb=16${asan_options:+:$asan_options}"
      ;;
  esac
  ASAN_OPTIONS="$asan_options" "$fuzzer" -max_total_time="$seconds" "${limits[@]}" -print_final_stats=0 \
    -artifact_prefix="build-fuzz/$name-" "$corpus/$name" >"build-fuzz/$name.log" 2>&1
}

# report NAME STATUS: the fuzzer's last line, or its failure with the log's end.
report() {
  local name=$1 rc=$2
  echo "--- $name"
  if [ "$rc" -ne 0 ]; then
    echo "FAILED: $name (see build-fuzz/$name.log)"
    tail -40 "build-fuzz/$name.log"
    status=1
  else
    grep -E '^#[0-9]+.*DONE' "build-fuzz/$name.log" | tail -1 || true
  fi
}

status=0
declare -A names=()
for fuzzer in build-fuzz/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  # A free slot first: wait for any running fuzzer to end.
  while [ ${#names[@]} -ge "$parallel" ]; do
    set +e
    wait -n -p ended "${!names[@]}"
    rc=$?
    set -e
    report "${names[$ended]}" "$rc"
    unset "names[$ended]"
  done
  run_fuzzer "$fuzzer" &
  names[$!]=$(basename "$fuzzer")
done
for pid in "${!names[@]}"; do
  set +e
  wait "$pid"
  rc=$?
  set -e
  report "${names[$pid]}" "$rc"
done
exit $status
