#!/bin/sh
# Each option refuses a value it does not take, or a missing or empty one, with exit
# status 2 and a line that names the option and the value; the complaints that show the
# usage show the same text --help prints.
#   bad_options.sh SKYBLAST
set -u
game=$1
failures=0
usage=$(DISPLAY= WAYLAND_DISPLAY= "$game" --help)
[ $? -eq 0 ] || { echo "--help: a non-zero status"; failures=1; }

# Each case: the complaint's first line | whether the usage follows it | the arguments.
while IFS='|' read -r said withUsage arguments; do
    eval "set -- $arguments"
    err=$(DISPLAY= WAYLAND_DISPLAY= "$game" "$@" 2>&1 >/dev/null)
    status=$?
    first=$(printf '%s\n' "$err" | head -n 1)
    rest=$(printf '%s\n' "$err" | tail -n +2)
    if [ "$status" -ne 2 ] || [ "$first" != "$said" ]; then
        echo "skyblast $arguments: status $status, said '$first'; expected 2, '$said'"
        failures=1
    fi
    if [ "$withUsage" = yes ] && [ "$rest" != "$usage" ]; then
        echo "skyblast $arguments: the usage after the complaint is not the one --help prints"
        failures=1
    elif [ "$withUsage" = no ] && [ -n "$rest" ]; then
        echo "skyblast $arguments: more than the complaint: $rest"
        failures=1
    fi
done <<'CASES'
skyblast: unknown option '--bogus'|yes|--bogus
skyblast: unknown option '-x'|yes|--headless -x
skyblast: --frames needs a value|yes|--frames
skyblast: --frames needs a value, not an empty one|no|--frames ''
skyblast: --frames wants a whole number, not 'many'|no|--frames many
skyblast: --frames wants a whole number, not '-1'|no|--frames -1
skyblast: --frames wants a whole number, not '12x'|no|--frames 12x
skyblast: --data-dir needs a value, not an empty one|no|--data-dir ''
skyblast: --screenshot needs a value, not an empty one|no|--screenshot ''
skyblast: --show-ui needs a value|yes|--show-ui
skyblast: --consent wants yes or no|yes|--consent maybe
skyblast: --consent needs a value|yes|--consent
skyblast: --content wants bundles or files, not 'disk'|no|--content disk
skyblast: --levels wants a whole number, not '0'|no|--levels 0
skyblast: --levels wants a whole number, not '100001'|no|--levels 100001
skyblast: --seed wants a whole number, not '4294967296'|no|--seed 4294967296
skyblast: --seed wants a whole number, not '-3'|no|--seed -3
skyblast: --press wants FRAME:KEY[,FRAME:KEY...], not '10:jump'|no|--press 10:jump
skyblast: --press needs a value, not an empty one|no|--press ''
skyblast: --record needs a value|yes|--autoplay --record
skyblast: --replay needs a value, not an empty one|no|--replay ''
skyblast: --replay plays the recorded run alone, in a folder of its own (no --data-dir, --record, --autoplay or --install-pack with it)|no|--replay run.replay --autoplay
skyblast: --replay plays the recorded run alone, in a folder of its own (no --data-dir, --record, --autoplay or --install-pack with it)|no|--replay run.replay --install-pack http://127.0.0.1:1/pack.zip
skyblast: --install-pack wants an http:// or https:// address, not 'file:///tmp/pack.zip'|no|--install-pack file:///tmp/pack.zip
skyblast: --install-pack wants an http:// or https:// address, not 'pack.zip'|no|--install-pack pack.zip
CASES
exit $failures
