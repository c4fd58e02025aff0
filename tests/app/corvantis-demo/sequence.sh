#!/bin/sh
# sequence.sh DEMO WORKDIR: two headless runs of 600 frames; both exit 0 and print the
# same lines; the crate's calls come once each, in the order of its event sequence.
set -eu
demo=$1
work=$2
mkdir -p "$work"
"$demo" --headless --frames 600 > "$work/first.txt"
"$demo" --headless --frames 600 > "$work/second.txt"
cmp "$work/first.txt" "$work/second.txt"
crate=$(grep ' Crate ' "$work/first.txt" | cut -d' ' -f3- | tr '\n' ';')
expected='OnCreated;OnAreaEnter Ball;ObjectEventCallScriptPlay opened;OnGroupEventsEnd;'
if [ "$crate" != "$expected" ]; then
    echo "crate calls: $crate"
    echo "expected:    $expected"
    exit 1
fi
for line in 'Ball OnBecameShown' 'Ball OnBecameHidden' 'Button OnClick button' 'App OnAppQuit'; do
    grep -q " $line\$" "$work/first.txt" || { echo "missing: $line"; exit 1; }
done
echo "demo sequence ok"
