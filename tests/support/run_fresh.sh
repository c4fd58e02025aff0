#!/bin/sh
# run_fresh.sh COMMAND [ARG...]
# Runs a test in a new folder of its own under the system's temporary folder, which is also
# its temporary folder and its data home, and removes the folder when the test ends. A test
# so starts from nothing an earlier run left behind, writes nothing into the source or build
# tree, and finds nothing through the folder it was started from. Exits with the test's status.
set -u
work=$(mktemp -d "${TMPDIR:-/tmp}/skyblast-run.XXXXXX") || exit 125
mkdir "$work/tmp" "$work/data-home" || { rm -rf "$work"; exit 125; }

# A time limit or an interrupt ends the test first, so that its folder goes too.
child=
trap '[ -n "$child" ] && kill -TERM "$child" 2>/dev/null' HUP INT TERM
exec 3<&0
(cd "$work" && TMPDIR="$work/tmp" XDG_DATA_HOME="$work/data-home" exec "$@") <&3 &
child=$!
while :; do
    wait "$child"
    status=$?
    kill -0 "$child" 2>/dev/null || break
done
rm -rf "$work"
exit "$status"
