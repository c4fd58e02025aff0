#!/bin/sh
# Start-ups that cannot work end at once with a clear error and a non-zero status, never
# in a hang, a crash or a game that runs on without its content.
#   bad_start.sh SKYBLAST WORK_FOLDER
set -u
game=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
bin=$(dirname "$game")
failures=0

# expect NAME PATTERN COMMAND...: the command fails (not by a signal, the time limit or a
# sanitizer's report) and prints PATTERN.
expect() {
    name=$1 pattern=$2
    shift 2
    timeout 60 "$@" >"$work/$name.out" 2>&1
    status=$?
    if [ "$status" -eq 0 ] || [ "$status" -ge 124 ]; then
        echo "FAIL $name: exit status $status"
        failures=$((failures + 1))
    elif grep -q -e "ERROR: AddressSanitizer" -e "runtime error:" "$work/$name.out"; then
        echo "FAIL $name: the sanitizer reported:"
        cat "$work/$name.out"
        failures=$((failures + 1))
    elif ! grep -q -- "$pattern" "$work/$name.out"; then
        echo "FAIL $name: no '$pattern' in:"
        cat "$work/$name.out"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

# A copy of the shipped folders to damage.
shipped() {
    mkdir -p "$work/$1"
    cp "$game" "$work/$1/"
    cp -R "$bin/Resources" "$bin/StreamingAssets" "$work/$1/"
}

mkdir -p "$work/empty-table/Data/ConfigData"
: >"$work/empty-table/Data/ConfigData/LevelConfig.bytes"
expect empty-level-table "the game cannot start" \
    "$game" --headless --autoplay --levels 1 --seed 3 --data-dir "$work/empty-table"

: >"$work/a-file"
expect data-dir-is-a-file "cannot use the data folder" \
    "$game" --headless --autoplay --levels 1 --seed 3 --data-dir "$work/a-file"
expect data-dir-is-a-file-frames "cannot use the data folder" \
    "$game" --headless --frames 30 --data-dir "$work/a-file"

mkdir -p "$work/no-resources"
cp "$game" "$work/no-resources/"
expect no-resources-autoplay "content is missing" \
    "$work/no-resources/skyblast" --headless --autoplay --data-dir "$work/no-resources/data"
expect no-resources-frames "content is missing" \
    "$work/no-resources/skyblast" --headless --frames 10 --data-dir "$work/no-resources/data"

shipped bad-root
printf '{"name": ' >"$work/bad-root/Resources/GameRoot.json"
expect malformed-game-root "the game cannot start" \
    "$work/bad-root/skyblast" --headless --autoplay --levels 1 --data-dir "$work/bad-root/data"

shipped bad-table
head -c 40 "$bin/Resources/Data/ConfigData/LevelGroupConfig.bytes" \
    >"$work/bad-table/Resources/Data/ConfigData/LevelGroupConfig.bytes"
expect damaged-shipped-table "the game cannot start.*the table file LevelGroupConfig.bytes is damaged" \
    "$work/bad-table/skyblast" --headless --autoplay --levels 1 --data-dir "$work/bad-table/data"

# Levels that could never end: refused when built, never a game that plays on for ever.
shipped empty-level
printf '{}' >"$work/empty-level/Resources/Level/Level1.json"
expect level-without-group "cannot be played: its template has no LevelGroup" \
    "$work/empty-level/skyblast" --headless --autoplay --levels 1 --content files --data-dir "$work/empty-level/data"
shipped still-level
printf '{"components": [{"type": "LevelGroup"}]}' >"$work/still-level/Resources/Level/Level1.json"
expect level-that-does-not-scroll "cannot be played: its LevelGroup has no moveNode" \
    "$work/still-level/skyblast" --headless --autoplay --levels 1 --content files --data-dir "$work/still-level/data"
shipped no-level
rm "$work/no-level/Resources/Level/Level1.json"
expect level-template-missing "cannot be played: there is no level template at Level/Level1" \
    "$work/no-level/skyblast" --headless --autoplay --levels 1 --content files --data-dir "$work/no-level/data"

# A pack whose first level is "{}": the shipped level stands in, and the run plays.
mkdir -p "$work/pack/Level"
printf '{}' >"$work/pack/Level/Level1.json"
printf '{"bundles": [{"name": "prefabs", "external": true}, {"name": "Level/Level1", "main": "Level/Level1", "assets": ["Level/Level1"], "dependencies": ["prefabs"]}]}' \
    >"$work/pack/bundles.json"
if "$bin/skyblast-bundle" pack "$work/pack" "$work/pack-out" >"$work/pack.out" 2>&1; then
    mkdir -p "$work/pack-data/Data"
    cp -R "$work/pack-out" "$work/pack-data/Data/ResData"
    if timeout 60 "$game" --headless --autoplay --levels 1 --data-dir "$work/pack-data" >"$work/pack-run.out" 2>&1 &&
        grep -q "can never end" "$work/pack-run.out" && grep -q "^summary levels 1" "$work/pack-run.out"; then
        echo "ok   pack-level-that-cannot-end"
    else
        echo "FAIL pack-level-that-cannot-end:"
        tail -5 "$work/pack-run.out"
        failures=$((failures + 1))
    fi
else
    echo "FAIL pack-level-that-cannot-end: skyblast-bundle: $(cat "$work/pack.out")"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && rm -rf "$work"
exit "$failures"
