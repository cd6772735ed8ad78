#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds (default 60), starting from corpora the fixture builders write.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTL_FUZZ=ON -DTL_TESTS=OFF -DTL_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzzers

corpus=build-fuzz/corpus
mkdir -p "$corpus"
[ -x build-fuzz/fuzz/fuzz_seeds ] && build-fuzz/fuzz/fuzz_seeds "$corpus"

status=0
for fuzzer in build-fuzz/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  mkdir -p "$corpus/$name"
  echo "--- $name"
  # The whole-path fuzzer holds every command to bounded memory and time.
  limits=(-rss_limit_mb=2048)
  # AddressSanitizer's quarantine of freed memory (256 MiB by default) would
  # count against that limit by itself: keep it small there.
  asan_options=${ASAN_OPTIONS:-}
  if [ "$name" = disc_path_fuzz ]; then
    limits=(-rss_limit_mb=256 -timeout=20)
    asan_options="quarantine_size_mb=16${asan_options:+:$asan_options}"
  fi
  if ! ASAN_OPTIONS="$asan_options" "$fuzzer" -max_total_time="$seconds" "${limits[@]}" -print_final_stats=0 \
       -artifact_prefix="build-fuzz/$name-" "$corpus/$name" >"build-fuzz/$name.log" 2>&1; then
    echo "FAILED: $name (see build-fuzz/$name.log)"
    tail -40 "build-fuzz/$name.log"
    status=1
  else
    grep -E '^#[0-9]+.*DONE' "build-fuzz/$name.log" | tail -1 || true
  fi
done
exit $status
