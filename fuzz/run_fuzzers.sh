#!/usr/bin/env bash
# Runs each fuzzer for the given number of seconds: the readers seeded from the public corpus, the
# edge finder from a few scenes of its own. A hang shows as a timeout.
# Usage: fuzz/run_fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
seconds=$2
top=$(cd "$(dirname "$0")/.." && pwd)
corpus=${FOLIVANT_CORPUS:-$top/tests/corpus}
work=$top/fuzz/corpus-work

# run NAME SEEDS MAX_LEN: fuzz_NAME from SEEDS, its findings kept in the working folder.
run() {
  local name=$1 seeds=$2 max_len=$3
  mkdir -p "$work/$name"
  echo "== fuzz_$name for ${seconds}s (seeds: $seeds)"
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=3072 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$work/$name-" \
    "$work/$name" "$seeds" 2>"$work/$name.log" || {
    tail -n 60 "$work/$name.log"
    echo "fuzz_$name found a problem; the input is in the working folder"
    exit 1
  }
  grep -E 'stat::number_of_executed_units|Done ' "$work/$name.log" | tail -n 2
}

for format in bmp gif jpeg png; do
  run "$format" "$corpus/$format" 262144
done
# The edge finder's fuzzer reads scenes, not files.
run edges "$top/fuzz/seeds/edges" 512
