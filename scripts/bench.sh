#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs each one; every benchmark prints
# its figures as ratios against a reference measured in the same run.
# Usage: scripts/bench.sh [name-filter]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTL_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)"
export TL_BENCH_DIR=${TL_BENCH_DIR:-$PWD/build-bench/data}
mkdir -p "$TL_BENCH_DIR"
for bench in build-bench/bench/*_bench; do
  [ -x "$bench" ] || continue
  case "$(basename "$bench")" in *"${1:-}"*) ;; *) continue ;; esac
  echo "=== $(basename "$bench")"
  "$bench"
done
