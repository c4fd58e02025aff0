#!/bin/sh
# static_holders_faults.sh SCRIPT BUILD_DIR
# The holder check passes on the committed annotation files and fails, naming the fault, on
# copies with one fault each: a line that names no holder, an unknown kind, a reset whose
# hook no source registers or that names none, a malformed line, a holder named twice, an
# "outside:" count above or below the count found, and a holder no line names.
set -u
script=$1
build=$2
notes=$(cd "$(dirname "$script")" && pwd)/static-holders.d
work=$(mktemp -d "${TMPDIR:-/tmp}/static-holders-test.XXXXXX") || exit 125
trap 'rm -rf "$work"' EXIT
failed=0

# A line of engine.txt that names a holder, and the fields of it the cases change.
known=$(grep -vE '^[[:space:]]*(#|$)|^outside: ' "$notes/engine.txt" | head -n 1)
obj=${known%% *}
head=${known%% | *}
name=${head#* }
[ -n "$known" ] || { echo "engine.txt names no holder"; exit 1; }

# run_case TITLE EXPECTED-STATUS EXPECTED-MESSAGE EDIT: copies the notes, applies EDIT (a
# shell command run in the copy's folder) and checks the status and the message.
run_case() {
    title=$1 want=$2 message=$3 edit=$4
    rm -rf "$work/notes" && cp -R "$notes" "$work/notes"
    (cd "$work/notes" && eval "$edit") || { echo "FAIL $title: the edit failed"; failed=1; return; }
    STATIC_HOLDERS_NOTES="$work/notes" "$script" --check "$build" >"$work/out" 2>&1
    status=$?
    if [ "$status" -ne "$want" ]; then
        echo "FAIL $title: status $status, expected $want"; sed 's/^/  /' "$work/out" | tail -n 5; failed=1
    elif [ -n "$message" ] && ! grep -qF -- "$message" "$work/out"; then
        echo "FAIL $title: no \"$message\" in"; sed 's/^/  /' "$work/out" | tail -n 5; failed=1
    else
        echo "ok   $title"
    fi
}

add() { printf '%s\n' "$1" >>engine.txt; }
# The engine's "outside:" count moved by $1 (a line "outside: $1" when there is none).
shift_outside() {
    if grep -q '^outside: ' engine.txt; then
        n=$(sed -n 's/^outside: //p' engine.txt)
        sed -i "s/^outside: .*/outside: $((n + $1))/" engine.txt
    else
        add "outside: $1"
    fi
}

run_case "the committed notes" 0 "" ":"
run_case "a line naming no holder" 1 "stale, engine/ holds no Engine::NoSuchHolder in $obj" \
    'add "$obj Engine::NoSuchHolder | constant | none"'
run_case "an unknown kind" 1 "unknown kind \"cache\"" \
    'add "$obj Engine::Other | cache | why"'
run_case "a reset no source registers" 1 "no reset registered as \"No such hook\"" \
    'add "$obj Engine::Other | reset | \"No such hook\": why"'
run_case "a setting naming no hook" 1 "a setting names its registered reset in double quotes" \
    'add "$obj Engine::Other | setting | a setting"'
run_case "a malformed line" 1 "not \"<object file> <name> | <kind> | <why>\"" \
    'add "$obj Engine::Other constant"'
run_case "a holder named twice" 1 "names the holder of" \
    'add "$known"'
run_case "an outside count too high" 1 "; lower it" \
    'shift_outside 1'
run_case "an outside count too low" 1 "holders outside, this line allows" \
    'grep -vxF -- "$known" engine.txt >e && mv e engine.txt && shift_outside 0'
run_case "a holder no line names" 1 "outside: engine/libcorvantis_engine.a $obj $name" \
    'grep -vxF -- "$known" engine.txt >e && mv e engine.txt && sed -i "/^outside: /d" engine.txt'
exit "$failed"
