#!/bin/sh
# Files that are not what the game expects end with a clear error or play as they should,
# never in a crash, a hang or an uncaught exception: runs recorded over 0 to 3 frames and
# their replays, a replay through a pipe, a named pipe or a device as the replay, a TMPDIR
# that is not there, a named pipe in place of window.txt.
#   hostile_files.sh SKYBLAST WORK_FOLDER
set -u
game=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
export DISPLAY= WAYLAND_DISPLAY=
failures=0

# run NAME WANT_STATUS PATTERN COMMAND...: the command ends within 60 s with WANT_STATUS
# and prints PATTERN.
run() {
    name=$1 want=$2 pattern=$3
    shift 3
    timeout 60 "$@" >"$work/$name.out" 2>&1 </dev/null
    status=$?
    if [ "$status" -ne "$want" ]; then
        echo "FAIL $name: exit status $status, expected $want:"
        tail -5 "$work/$name.out"
        failures=$((failures + 1))
    elif ! grep -q -- "$pattern" "$work/$name.out"; then
        echo "FAIL $name: no '$pattern' in:"
        tail -5 "$work/$name.out"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

for frames in 0 1 3; do
    run "record-$frames" 0 "summary levels 0" \
        "$game" --headless --record "$work/short-$frames.replay" --frames "$frames" --data-dir "$work/d-$frames"
    run "replay-$frames" 0 "summary levels 0" "$game" --replay "$work/short-$frames.replay"
done
# A replay piped in plays as the file does.
run replay-piped 0 "summary levels 0" sh -c "cat '$work/short-3.replay' | '$game' --replay /dev/stdin"

mkfifo "$work/fifo"
run replay-fifo 1 "is empty" "$game" --replay "$work/fifo"
run replay-device 1 "is not a file" "$game" --replay /dev/zero
run replay-folder 1 "is not a file" "$game" --replay "$work"
run replay-missing-tmpdir 1 "TMPDIR=$work/none" env TMPDIR="$work/none" "$game" --replay "$work/short-3.replay"

# A window on SDL's offscreen driver, its size file a named pipe.
mkdir -p "$work/window"
mkfifo "$work/window/window.txt"
run window-state-fifo 0 "window's size is not read from" env DISPLAY=:offscreen SDL_VIDEODRIVER=offscreen \
    "$game" --frames 30 --consent yes --data-dir "$work/window"

[ "$failures" -eq 0 ] && rm -rf "$work"
exit "$failures"
