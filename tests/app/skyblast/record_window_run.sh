#!/bin/sh
# Records the window run that the replay test plays back: the autopilot plays three levels
# in a real window under Xvfb, and its summary line is kept beside the replay. Run it after
# a change to the content or to the game's behaviour, and commit both files.
#   tests/app/skyblast/record_window_run.sh [build/default/bin/skyblast]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
skyblast=${1:-build/default/bin/skyblast}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
xvfb-run -a -s "-screen 0 1280x1024x24" "$skyblast" --autoplay --levels 3 --seed 7 --consent yes \
  --data-dir "$data" --record "$here/window_run.replay" 2>/dev/null | grep '^summary ' > "$here/window_run.summary"
cat "$here/window_run.summary"
