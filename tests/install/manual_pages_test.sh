#!/bin/sh
# The manual pages format without a single warning from man and groff: each page given as an
# argument is formatted as man shows it (UTF-8, 80 columns) and anything on standard error fails
# the test.
set -u
[ $# -gt 0 ] || { echo "usage: $0 PAGE..." >&2; exit 2; }
status=0
for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page:" >&2
        echo "$warnings" >&2
        status=1
    fi
done
exit $status
