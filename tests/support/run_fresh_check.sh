#!/bin/sh
# run_fresh_check.sh RUN_FRESH: the test wrapper gives each run an empty folder of its own
# (its working folder, temporary folder and data home), passes the status through, and
# leaves nothing behind, also when a time limit ends the run.
set -u
fresh=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL $1"
    failures=$((failures + 1))
}

# What the run saw, and its status.
TMPDIR=$scratch "$fresh" sh -c 'pwd; echo "$TMPDIR"; echo "$XDG_DATA_HOME"; ls -A | tr "\n" " "; echo; exit 7' \
    >"$scratch/seen" 2>&1
status=$?
[ "$status" -eq 7 ] || fail "status $status passed on as 7"
work=$(sed -n 1p "$scratch/seen")
case $work in "$scratch"/skyblast-run.*) ;; *) fail "working folder $work not under TMPDIR" ;; esac
[ "$(sed -n 2p "$scratch/seen")" = "$work/tmp" ] || fail "TMPDIR is $(sed -n 2p "$scratch/seen")"
[ "$(sed -n 3p "$scratch/seen")" = "$work/data-home" ] || fail "XDG_DATA_HOME is $(sed -n 3p "$scratch/seen")"
[ "$(sed -n 4p "$scratch/seen")" = "data-home tmp " ] || fail "the folder held: $(sed -n 4p "$scratch/seen")"
[ ! -e "$work" ] || fail "$work is left behind"

# Two runs never share a folder, and what one writes the next does not see.
TMPDIR=$scratch "$fresh" sh -c 'echo x >left; pwd' >"$scratch/first"
TMPDIR=$scratch "$fresh" sh -c 'test ! -e left && pwd' >"$scratch/second" || fail "a file of the first run was seen"
[ "$(cat "$scratch/first")" != "$(cat "$scratch/second")" ] || fail "two runs shared a folder"

# Arguments reach the command as they were.
TMPDIR=$scratch "$fresh" sh -c 'printf "%s|" "$@"' _ "a b" "" "c'd" >"$scratch/args"
[ "$(cat "$scratch/args")" = "a b||c'd|" ] || fail "arguments arrived as $(cat "$scratch/args")"

# A run ended from outside ends its command and still removes its folder.
TMPDIR=$scratch "$fresh" sh -c 'pwd >"$0"; exec sleep 30' "$scratch/slow" &
runner=$!
i=0
while [ ! -s "$scratch/slow" ] && [ $i -lt 100 ]; do
    sleep 0.1
    i=$((i + 1))
done
kill -TERM "$runner"
wait "$runner"
slow=$(cat "$scratch/slow")
[ -n "$slow" ] && [ ! -e "$slow" ] || fail "an ended run left ${slow:-nothing} behind"
[ -z "$(ls -A "$scratch" | grep '^skyblast-run\.')" ] || fail "folders left: $(ls "$scratch")"

[ "$failures" -eq 0 ] && echo "run_fresh ok"
exit "$failures"
