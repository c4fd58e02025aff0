#!/bin/sh
# Plays five levels of seed 7 on a fresh data folder and compares the verbose output (the
# run-state checksums every 600 frames, the level lines and the summary) with the pinned
# copy. A difference means the game plays differently: see the README on updating it.
#   check_autoplay.sh SKYBLAST EXPECTED
set -eu
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
DISPLAY= "$1" --headless --autoplay --levels 5 --seed 7 --verbose --data-dir "$data" 2>&1 |
  sed "s#$data#DATA#" >"$data.out"
if ! diff -u "$2" "$data.out"; then
  rm -f "$data.out"
  echo "autoplay output of seed 7 differs from $2"
  exit 1
fi
rm -f "$data.out"
