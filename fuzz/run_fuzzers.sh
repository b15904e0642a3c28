#!/usr/bin/env bash
# Runs each fuzzer for the given number of seconds: the readers seeded from the public corpus, the
# edge finder from a few scenes of its own. A hang shows as a timeout. Each fuzzer uses one
# processor, so as many run side by side as there are processors (FUZZ_JOBS to choose): every one
# still gets its full time.
# Usage: fuzz/run_fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
seconds=$2
top=$(cd "$(dirname "$0")/.." && pwd)
corpus=${FOLIVANT_CORPUS:-$top/tests/corpus}
work=$top/fuzz/corpus-work
jobs=${FUZZ_JOBS:-$(nproc)}

# run NAME SEEDS MAX_LEN: fuzz_NAME from SEEDS, its findings kept in the working folder; its log
# is work/NAME.log and its exit status work/NAME.status.
run() {
  local name=$1 seeds=$2 max_len=$3 status=0
  mkdir -p "$work/$name"
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=3072 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$work/$name-" \
    "$work/$name" "$seeds" 2>"$work/$name.log" || status=$?
  echo "$status" >"$work/$name.status"
}

names=()
start() {
  # Wait for a free processor before starting the next one.
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  echo "== fuzz_$1 for ${seconds}s (seeds: $2)"
  names+=("$1")
  run "$@" &
}

for format in bmp gif jpeg png; do
  start "$format" "$corpus/$format" 262144
done
# The edge finder's fuzzer reads scenes, not files.
start edges "$top/fuzz/seeds/edges" 512
wait

failed=0
for name in "${names[@]}"; do
  if [[ "$(cat "$work/$name.status" 2>/dev/null)" != 0 ]]; then
    tail -n 60 "$work/$name.log"
    echo "fuzz_$name found a problem; the input is in the working folder"
    failed=1
  else
    echo "== fuzz_$name: $(grep -E 'stat::number_of_executed_units' "$work/$name.log" | tail -n 1)"
  fi
done
exit "$failed"
