#!/bin/sh
# A run ended by a signal ends as a closed window ends it: the summary printed, the replay
# of a --record run written (and playing back to the same summary), the save on disk, and
# the shell's status for the signal. A second game on the same data folder is refused
# while the first runs. Empty option values are refused.
#   stop_and_lock.sh SKYBLAST WORK_FOLDER
set -u
game=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
export DISPLAY= WAYLAND_DISPLAY=
failures=0
fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

# Starts the game in the background and waits until its log shows a level played, so the
# signal meets a running game, not its start-up.
start() {
    name=$1
    shift
    "$game" "$@" >"$work/$name.out" 2>"$work/$name.err" &
    pid=$!
    for _ in $(seq 1 300); do
        grep -q "^level " "$work/$name.out" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "$name: no level line within 30 s"
    return 1
}

for case in "INT 130" "TERM 143"; do
    set -- $case
    signal=$1 expected=$2
    data="$work/data-$signal"
    if start "stop-$signal" --headless --autoplay --levels 100000 --seed 5 --data-dir "$data" \
        --record "$work/$signal.replay"; then
        # A second game on the folder is refused while the first holds it.
        timeout 60 "$game" --headless --frames 5 --data-dir "$data" >"$work/second.out" 2>&1
        status=$?
        [ "$status" -eq 1 ] || fail "second instance: exit status $status"
        grep -q "close the other skyblast first" "$work/second.out" || fail "second instance said: $(cat "$work/second.out")"
        kill -"$signal" "$pid"
        wait "$pid"
        status=$?
        [ "$status" -eq "$expected" ] || fail "SIG$signal: exit status $status, expected $expected"
        grep -q "^summary " "$work/stop-$signal.out" || fail "SIG$signal: no summary in $(cat "$work/stop-$signal.out")"
        [ -s "$data/GameData.bytes" ] || fail "SIG$signal: no save"
        if [ -s "$work/$signal.replay" ]; then
            timeout 120 "$game" --replay "$work/$signal.replay" >"$work/replay-$signal.out" 2>&1 ||
                fail "SIG$signal: the replay did not play: $(tail -3 "$work/replay-$signal.out")"
            want=$(grep "^summary " "$work/stop-$signal.out")
            got=$(grep "^summary " "$work/replay-$signal.out")
            [ "$want" = "$got" ] || fail "SIG$signal: replay summary '$got', run summary '$want'"
        else
            fail "SIG$signal: no replay written"
        fi
        # The folder is free again.
        timeout 60 "$game" --headless --frames 5 --data-dir "$data" >/dev/null 2>&1 || fail "SIG$signal: folder still locked"
    fi
done

for option in --data-dir --show-ui --record --replay --screenshot; do
    timeout 60 "$game" --headless --frames 5 "$option" "" >"$work/empty.out" 2>&1
    status=$?
    [ "$status" -eq 2 ] || fail "$option \"\": exit status $status"
    grep -q "needs a value, not an empty one" "$work/empty.out" || fail "$option \"\" said: $(cat "$work/empty.out")"
done

[ "$failures" -eq 0 ] && rm -rf "$work" && echo "all stop, lock and option cases passed"
exit "$failures"
