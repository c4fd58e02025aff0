#!/bin/sh
# What the program loader and the game open: a headless run opens none of SDL, its
# companions, the mixer or libcurl; a window run opens SDL and its companions when it
# first calls them, and draws.
#   loaded_libraries.sh SKYBLAST WORK_FOLDER
set -u
game=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0

# The libraries the dynamic loader opened in a run, as LD_DEBUG=files tells.
LD_DEBUG=files DISPLAY= "$game" --headless --frames 1 --data-dir "$work/headless" >"$work/headless.out" 2>&1 ||
    { echo "FAIL headless run: exit status $?"; cat "$work/headless.out"; exit 1; }
for lib in libSDL2-2.0 libSDL2_ttf libSDL2_image libSDL2_mixer libcurl; do
    if grep -q "file=[^ ]*$lib" "$work/headless.out"; then
        echo "FAIL headless run opened $lib"
        failures=$((failures + 1))
    fi
done

LD_DEBUG=files SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software \
    "$game" --frames 2 --screenshot "$work/shot.png" --data-dir "$work/window" >"$work/window.out" 2>&1 ||
    { echo "FAIL window run: exit status $?"; tail -20 "$work/window.out"; exit 1; }
for lib in libSDL2-2.0 libSDL2_ttf libSDL2_image; do
    if ! grep -q "file=[^ ]*$lib.*dynamically loaded by" "$work/window.out"; then
        echo "FAIL window run did not open $lib when it first called it"
        failures=$((failures + 1))
    fi
done
if [ ! -s "$work/shot.png" ]; then
    echo "FAIL window run wrote no screenshot"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "loaded libraries: as expected"
exit "$failures"
