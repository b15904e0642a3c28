#!/bin/bash
# Checks that two builds of folivant-batch make the same pages, byte for byte, and print the same
# outlines: run before and after a change that is meant to make the work faster and nothing else.
#
#   bench/same_pages.sh OLD_BATCH NEW_BATCH [PHOTO_OR_FOLDER ...]
#
# Without photographs it takes the test corpus's photographs and the samples. Every photograph is
# processed under each set of options below by both programs into folders of their own; any page
# that differs, is missing on one side, or any outline line that differs is named, and the exit
# status is then 1.
set -u
old=$1
new=$2
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -eq 0 ]; then
  set -- "$here/tests/corpus/photos" "$here/samples"
fi

option_sets=(
  "--size A4 --dpi 300 --no-split"
  "--size A4 --dpi 300 --no-split --no-documentation"
  "--size A5 --dpi 200"
  "--size A4 --dpi 300 --color --no-split"
  "--size A4 --dpi 300 --no-split --mapping perspective"
  "--size A4 --dpi 300 --no-split --rotate 90"
  "--size A6 --dpi 300 --auto-rotate --landscape"
  "--size A4 --dpi 150 --no-split --finder edges"
)

work=$(mktemp -d "${TMPDIR:-/tmp}/same-pages-XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
for i in "${!option_sets[@]}"; do
  read -r -a options <<< "${option_sets[$i]}"
  for side in old new; do
    batch=$old
    [ "$side" = new ] && batch=$new
    "$batch" process "${options[@]}" --out "$work/$side-$i" "$@" > /dev/null 2>&1
    "$batch" detect "${options[@]}" "$@" > "$work/$side-$i.outlines" 2>&1
  done
  if ! diff -q "$work/old-$i.outlines" "$work/new-$i.outlines" > /dev/null; then
    echo "outlines differ with: ${option_sets[$i]}"
    status=1
  fi
  pages=0
  while IFS= read -r -d '' page; do
    name=${page#"$work/old-$i/"}
    pages=$((pages + 1))
    if ! cmp -s "$page" "$work/new-$i/$name"; then
      echo "differs: $name with: ${option_sets[$i]}"
      status=1
    fi
  done < <(find "$work/old-$i" -type f -print0)
  new_pages=$(find "$work/new-$i" -type f | wc -l)
  if [ "$new_pages" -ne "$pages" ]; then
    echo "$pages pages before, $new_pages after with: ${option_sets[$i]}"
    status=1
  fi
  echo "$pages pages compared with: ${option_sets[$i]}"
done
[ $status -eq 0 ] && echo "all pages and outlines the same"
exit $status
