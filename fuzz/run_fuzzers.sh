#!/usr/bin/env bash
# Runs each reader's fuzzer for the given number of seconds, seeded from the public corpus.
# Usage: fuzz/run_fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
seconds=$2
top=$(cd "$(dirname "$0")/.." && pwd)
corpus=${FOLIVANT_CORPUS:-$top/tests/corpus}
work=$top/fuzz/corpus-work
for format in bmp gif jpeg png; do
  seeds=$corpus/$format
  mkdir -p "$work/$format"
  echo "== fuzz_$format for ${seconds}s (seeds: $seeds)"
  "$build/fuzz/fuzz_$format" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=3072 \
    -max_len=262144 -print_final_stats=1 -artifact_prefix="$work/$format-" "$work/$format" "$seeds" 2>"$work/$format.log" || {
    tail -n 60 "$work/$format.log"
    echo "fuzz_$format found a problem; the input is in the working folder"
    exit 1
  }
  grep -E 'stat::number_of_executed_units|Done ' "$work/$format.log" | tail -n 2
done
# The edge finder's fuzzer reads scenes, not files: its seeds are a few scenes of its own. A
# search that does not end shows as a timeout.
mkdir -p "$work/edges"
echo "== fuzz_edges for ${seconds}s (seeds: $top/fuzz/seeds/edges)"
"$build/fuzz/fuzz_edges" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=3072 \
  -max_len=512 -print_final_stats=1 -artifact_prefix="$work/edges-" "$work/edges" "$top/fuzz/seeds/edges" 2>"$work/edges.log" || {
  tail -n 60 "$work/edges.log"
  echo "fuzz_edges found a problem; the input is in the working folder"
  exit 1
}
grep -E 'stat::number_of_executed_units|Done ' "$work/edges.log" | tail -n 2
