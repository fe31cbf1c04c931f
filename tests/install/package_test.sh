#!/usr/bin/env bash
# The Debian package of a build, as a user gets it: made with cpack into a directory of its own
# (so that it cannot meet another run's), checked by lintian, installed with dpkg into a scratch
# root with a database of its own, its programs and manual pages where dpkg -L says, the
# programs runnable from there, and removed again with dpkg -r, leaving none of its files. The
# machine's own packages and files are never touched: the scratch database holds only the
# machine's records of the libraries the package depends on, so that dpkg checks the
# dependencies against what is really installed.
#
#   package_test.sh BUILD_DIR PROGRAM...
set -euo pipefail

# Says what went wrong and ends the test as failed.
fail() {
    echo "package_test: $*" >&2
    exit 1
}

[ $# -ge 2 ] || fail "usage: $0 BUILD_DIR PROGRAM..."
build=$1
shift
programs=("$@")

for tool in cpack dpkg dpkg-deb dpkg-query dpkg-shlibdeps lintian file gzip; do
    command -v "$tool" >/dev/null || fail "$tool is missing (make deps installs it)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pk-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/pelikonsti_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single pelikonsti_*.deb"
deb=${debs[0]}

# The dependencies are the C++ runtime, the C library and utf8proc's Unicode data, found by
# dpkg-shlibdeps. The packaged programs link the C++ runtime as Debian's packages do, not the
# copy linked into the build's.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[ -n "$depends" ] || fail "the package declares no dependencies"
for dep in $(echo "$depends" | sed -e 's/([^)]*)//g' -e 's/,/ /g'); do
    case $dep in
    libc6 | libgcc-s1 | libstdc++6 | libutf8proc2) ;;
    *) fail "unexpected dependency $dep" ;;
    esac
done
echo "$depends" | grep -qw 'libstdc++6' || fail "the packaged programs do not link libstdc++ as shared"

lintian_status=0
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v '^running with root' "$work/lintian.log" || true
[ "$lintian_status" = 0 ] || fail "lintian reports errors"

# The scratch root and its database, which knows the libraries that the package depends on as
# the machine has them (and their files as none). Not being root is no reason to refuse: dpkg
# only writes below the scratch root.
root=$work/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
libraries=(libc6 libgcc-s1 libstdc++6 libutf8proc2)
dpkg-query -s "${libraries[@]}" >"$admin/status" || fail "the machine lacks ${libraries[*]}"
for package in $(dpkg-query -W -f='${binary:Package}\n' "${libraries[@]}"); do
    : >"$admin/info/$package.list"
done
: >"$admin/available"
# dpkg in the scratch root and on its database, with its log in the work directory too (it
# would otherwise append to the machine's /var/log/dpkg.log).
scratch_dpkg() {
    dpkg --root="$root" --log="$work/dpkg.log" --force-not-root "$@"
}

scratch_dpkg -i "$deb" >"$work/dpkg-i.log" 2>&1 ||
    { cat "$work/dpkg-i.log" >&2; fail "dpkg -i failed"; }
scratch_dpkg -L pelikonsti >"$work/files"

# Fails unless dpkg -L lists the path and it is there in the scratch root.
listed() {
    grep -qxF "$1" "$work/files" || fail "dpkg -L does not list $1"
    [ -e "$root$1" ] || fail "$1 is listed but missing"
}
for program in "${programs[@]}"; do
    binary=$root/usr/bin/$program
    listed "/usr/bin/$program"
    [ -x "$binary" ] || fail "$binary is not executable"
    file -b "$binary" | grep -q ', stripped' || fail "$binary is not stripped: $(file -b "$binary")"
    # Without a terminal a program says so and ends with 1: it loads and starts.
    status=0
    "$binary" </dev/null >/dev/null 2>"$work/stderr" || status=$?
    [ "$status" = 1 ] || fail "$binary without a terminal ended with $status: $(cat "$work/stderr")"
    # The sample that a user's first start copies is the one the package installs.
    "$binary" --help >"$work/help" || fail "$binary --help failed"
    grep -qF /usr/share/pelikonsti/sample "$work/help" ||
        fail "$binary --help names another sample: $(cat "$work/help")"
    for page in /usr/share/man/man1/$program.1.gz /usr/share/man/fi/man1/$program.1.gz; do
        listed "$page"
        gzip -t "$root$page" || fail "$page is not gzip data"
    done
done
listed /usr/share/pelikonsti/sample/A/AZLISTA
listed /usr/share/pelikonsti/sample/CFG
listed /usr/share/doc/pelikonsti/copyright

scratch_dpkg -r pelikonsti >"$work/dpkg-r.log" 2>&1 ||
    { cat "$work/dpkg-r.log" >&2; fail "dpkg -r failed"; }
status=$(dpkg-query --admindir="$admin" -W -f='${db:Status-Status}' pelikonsti 2>/dev/null || true)
[ "$status" = not-installed ] || [ "$status" = "" ] || fail "after dpkg -r the package is $status"
while read -r path; do
    [ "$path" = /. ] || [ -d "$root$path" ] || [ ! -e "$root$path" ] || fail "dpkg -r left $path"
done <"$work/files"
for dir in /usr/share/pelikonsti /usr/share/doc/pelikonsti; do
    [ ! -e "$root$dir" ] || fail "dpkg -r left $dir"
done
echo "package_test: $(basename "$deb") built, installed in a scratch root, checked and removed"
