#!/usr/bin/env bash
# Vector and metadata files that are not what they claim to be, and options
# it does not know, are refused with a message and a failure status, never
# a crash or a run under other rules than asked.
#   bad-input.sh RUNNER WORKDIR GOOD-VECTORS
set -euo pipefail
runner=$1 work=$2 good=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# expect STATUS TEXT RUNNER-ARGUMENTS...
expect() {
    local want=$1 text=$2 status=0
    shift 2
    "$runner" "$@" >out.txt 2>&1 || status=$?
    if [ "$status" -ne "$want" ] || ! grep -qF -- "$text" out.txt; then
        echo "FAILED: $* ended with status $status, want $want and \"$text\"" >&2
        cat out.txt >&2
        exit 1
    fi
}

printf '[{"name": 1}]' >wrong-type.json
printf '[{"name": "nop", "bytes": [144]}]' >no-states.json
printf '[{"name": "nop", "bytes": [144], "initial": {"regs": {}, "ram": [[1]]}, "final": {}}]' \
    >short-cell.json
printf '{"name": "nop"}' >no-array.json
for file in wrong-type.json no-states.json short-cell.json no-array.json; do
    expect 1 "$file: unreadable vector file" "$file"
done
printf '{"opcodes": {"zz": {}}}' >bad-opcode.json
printf '[1, 2' >broken.json
for file in bad-opcode.json broken.json; do
    expect 2 "unreadable metadata file $file" "$good" --metadata "$file"
done
for options in "--metdata x.json" "--show" "--show x" "--show -1" "--translate"; do
    # shellcheck disable=SC2086 # the options are words
    expect 2 "vemlo-cpu-tests: bad option" "$good" $options
done
echo "passed"
