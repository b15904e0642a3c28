#!/bin/bash
# folivant-batch as a Slurm array job: every task of the array takes its own share of one list of
# photographs and makes their pages in the `documents` folder beside each. Tasks that fail or are
# stopped at their time limit are simply submitted again: --skip-existing passes over every
# photograph whose pages are there, so nothing is made twice.
#
# Make the list once, NUL-separated so that any name works (the prune keeps the pages out):
#   find /archive -name documents -prune -o -type f \( -iname '*.jpg' -o -iname '*.jpeg' \
#     -o -iname '*.png' -o -iname '*.gif' -o -iname '*.bmp' \) -print0 > photos.list
# Submit it with the options for folivant-batch process after the list:
#   sbatch --array=1-100 folivant-array.sbatch photos.list --size A4 --dpi 300
# Each task writes reports/task-N.jsonl (one JSON line per photograph) and its log to logs/.
#
#SBATCH --job-name=folivant
#SBATCH --cpus-per-task=4
#SBATCH --mem=4G
#SBATCH --time=02:00:00
#SBATCH --output=logs/%A_%a.out
set -euo pipefail

list=$1
shift
# Shard k of n: every n-th name of the list, starting at the k-th, counted from the array's
# lowest task number, so that the tasks share the list without gaps or overlap.
shard=$((SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN + 1))
mkdir -p reports logs
split --separator='\0' --number="r/$shard/$SLURM_ARRAY_TASK_COUNT" "$list" |
  folivant-batch process --files-from - -0 --skip-existing \
    --jobs "${SLURM_CPUS_PER_TASK:-1}" --report "reports/task-$SLURM_ARRAY_TASK_ID.jsonl" "$@"
