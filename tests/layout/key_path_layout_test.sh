#!/bin/sh
# The program's code is laid out as its layout script says: every function that the script names
# is in the program, and they lie in the script's order. A function renamed or gone from a key's
# path, or a build that no longer gives each function a section of its own, fails it; then
# bench/key_path_layout.py writes the script anew. Usage: key_path_layout_test.sh PROGRAM SCRIPT
set -eu

program=$1
script=$2
names=$(sed -n 's/^ *\*(\.text\.\(.*\))$/\1/p' "$script")
if [ -z "$names" ]; then
    echo "FAIL: $script names no function" >&2
    exit 1
fi

symbols=$(mktemp)
trap 'rm -f "$symbols"' EXIT
nm --defined-only "$program" | awk '$2 ~ /^[tTwW]$/ { print $3, $1 }' | sort -k1,1 >"$symbols"

status=0
last=""
last_name=""
for name in $names; do
    address=$(awk -v n="$name" '$1 == n { print $2; exit }' "$symbols")
    if [ -z "$address" ]; then
        echo "FAIL: $name is not a function of $program" >&2
        status=1
        continue
    fi
    if [ -n "$last" ] && [ "$(printf '%s\n%s\n' "$last" "$address" | sort | head -n1)" != "$last" ]; then
        echo "FAIL: $name (at $address) lies before $last_name (at $last)" >&2
        status=1
    fi
    last=$address
    last_name=$name
done
if [ $status -ne 0 ]; then
    echo "The layout script no longer fits the program: write it anew with bench/key_path_layout.py" >&2
fi
exit $status
