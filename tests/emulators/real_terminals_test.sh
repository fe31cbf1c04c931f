#!/bin/sh
# pelikonsti in the real terminal emulators that are installed, under a virtual X display, with
# keys typed as a person types them (XTEST, through xdotool without --window: xterm ignores
# events sent to a window). For each emulator it checks that Alt-L and Enter end the browser
# with 0; that Alt-T 1 Enter 2 Enter t in an open tip sends lines 1 and 2 to a file printer
# (lxterminal keeps Alt-T for its Tabs menu: there the second key, Ctrl-T); that Alt-M in 50 rows,
# then Enter, Escape and Enter end it with 0; in xterm, that F3 finds a text in a tip and Enter
# opens that tip, and that in a UTF-8 tip what follows three wide characters stands where it
# stands after six plain ones (the right half of the two screenshots is the same); and that a
# window of the emulator's own default size shows the too-small notice and ends on Ctrl-C with
# 255. screen and tmux run inside xterm.
#
# Usage: real_terminals_test.sh PELIKONSTI SAMPLE_DIR [SHOT_DIR]
# Screenshots of each step go to SHOT_DIR (PNG) when it is given. Exits 77 (skipped) when no
# display server can be started or no emulator is installed.
set -u

pelikonsti=$(realpath "$1")
sample=$(realpath "$2")
shots=${3:-}
work=$(mktemp -d)
xvfb_pid=
term_pid=
failures=0
checks=0

cleanup() {
    [ -n "$term_pid" ] && kill "$term_pid" 2>/dev/null
    tmux -L "pk$$" kill-server 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

skip() {
    echo "SKIPPED: $*"
    exit 77
}

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (make deps installs it)"
done

# The display: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
i=0
while [ ! -s "$work/display" ] && [ $i -lt 50 ]; do
    sleep 0.1
    i=$((i + 1))
done
[ -s "$work/display" ] || skip "no display server could be started: $(tail -1 "$work/xvfb.log")"
DISPLAY=:$(cat "$work/display")
export DISPLAY
# The emulators read no configuration of the user running the tests.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
unset TMUX STY

# A catalogue of four games whose first tip has three plain lines, and the sample's settings. The
# last two tips hold one line each: three wide characters (UTF-8) or six plain ones, then the
# same dashes and bar.
catalogue="$work/catalogue"
mkdir -p "$catalogue/A" "$catalogue/B" "$catalogue/T" "$catalogue/W" "$catalogue/Z"
printf 'ALPHA\r\nBETA\r\nWIDE\r\nZPLAIN\r\n' >"$catalogue/A/AZLISTA"
printf 'A\\ALPHA\r\nB\\BETA\r\nW\\WIDE\r\nZ\\ZPLAIN\r\n' >"$catalogue/T/TIEDNIM"
printf 'RIVI 1\r\nRIVI 2\r\nRIVI 3\r\n' >"$catalogue/A/ALPHA"
printf 'BEETA\r\n' >"$catalogue/B/BETA"
dashes=------------------------------------------------------------
printf '\346\227\245\346\234\254\350\252\236%s|\r\n' "$dashes" >"$catalogue/W/WIDE"
printf 'abcdef%s|\r\n' "$dashes" >"$catalogue/Z/ZPLAIN"
cp "$sample/CFG" "$catalogue/CFG"

# What runs inside the terminal: the browser on the catalogue, its exit code written after it.
cat >"$work/run.sh" <<EOF
#!/bin/sh
cd "$catalogue" || exit 1
stty size >"$work/size"
tty >"$work/tty"
: >"$work/started"
PELIKONSTI_PRINTER="$work/printer.out" "$pelikonsti"
echo \$? >"$work/status.tmp"
mv "$work/status.tmp" "$work/status"
EOF
chmod +x "$work/run.sh"

# The command line that starts emulator $1 with $2 rows (none: its default size) on run.sh.
emulator_command() {
    geometry=${2:+80x$2}
    case $1 in
    xterm) echo "xterm ${geometry:+-geometry $geometry} -e $work/run.sh" ;;
    urxvt) echo "urxvt ${geometry:+-geometry $geometry} -e $work/run.sh" ;;
    st) echo "st ${geometry:+-g $geometry} -e $work/run.sh" ;;
    mlterm) echo "mlterm ${geometry:+-g $geometry} -e $work/run.sh" ;;
    kitty) echo "kitty -o remember_window_size=no ${2:+-o initial_window_width=80c -o initial_window_height=${2}c} $work/run.sh" ;;
    lxterminal) echo "lxterminal --no-remote ${geometry:+--geometry=$geometry} -e $work/run.sh" ;;
    screen) echo "xterm ${geometry:+-geometry $geometry} -e screen -q $work/run.sh" ;;
    # tmux's status line takes a row of the window.
    tmux) echo "xterm ${2:+-geometry 80x$(($2 + 1))} -e tmux -L pk$$ -f /dev/null new-session $work/run.sh" ;;
    esac
}

shot() {
    [ -n "$shots" ] && import -window root "$shots/$1.png" 2>/dev/null
}

# Writes the right half of xterm's window, as it shows now, to the PNG file $1.
right_half() {
    window=$(xdotool search --onlyvisible --class xterm | head -1)
    width=$(xwininfo -id "$window" | awk '/Width:/ { print $2 }')
    height=$(xwininfo -id "$window" | awk '/Height:/ { print $2 }')
    import -window "$window" -crop "$((width / 2))x$height+$((width / 2))+0" +repage "$1"
}

# Starts emulator $1 in $2 rows and waits until the browser runs in it.
start() {
    rm -f "$work/started" "$work/status" "$work/printer.out" "$work/tty"
    # shellcheck disable=SC2046
    $(emulator_command "$1" "$2") >"$work/emulator.log" 2>&1 &
    term_pid=$!
    i=0
    while [ ! -e "$work/started" ] && [ $i -lt 150 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    [ -e "$work/started" ] || return 1
    # The browser has the terminal once its line discipline is raw; it draws at once after.
    while ! stty -F "$(cat "$work/tty")" -a 2>/dev/null | grep -q -- '-icanon' &&
        [ $i -lt 300 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    sleep 0.7
    # No window manager: the keyboard goes to the window under the pointer.
    xdotool mousemove 200 200
    sleep 0.2
}

# Types the keys given as xdotool key names.
type_keys() {
    xdotool key --delay 200 "$@"
}

# Waits up to $1 seconds for the browser to end; its exit code, or "none".
exit_status() {
    i=0
    while [ ! -e "$work/status" ] && [ $i -lt $(($1 * 10)) ]; do
        sleep 0.1
        i=$((i + 1))
    done
    if [ -e "$work/status" ]; then cat "$work/status"; else echo none; fi
}

stop() {
    kill "$term_pid" 2>/dev/null
    wait "$term_pid" 2>/dev/null
    term_pid=
    tmux -L "pk$$" kill-server 2>/dev/null
    sleep 0.3
}

# Records check $2 of emulator $1: passed when $3 equals $4.
report() {
    checks=$((checks + 1))
    if [ "$3" = "$4" ]; then
        echo "ok    $1: $2"
    else
        echo "FAIL  $1: $2 (got $3, want $4)"
        failures=$((failures + 1))
    fi
}

# A file as one line of hexadecimal bytes.
hex_of() {
    od -An -tx1 "$@" 2>/dev/null | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'
}
expected_print=$(printf 'RIVI 1\r\nRIVI 2\r\n\r\n\r\n' | hex_of)
ran=0
for emulator in xterm urxvt st mlterm kitty lxterminal screen tmux; do
    command -v "$emulator" >/dev/null 2>&1 || { echo "--    $emulator: not installed"; continue; }
    case $emulator in screen | tmux) command -v xterm >/dev/null 2>&1 || continue ;; esac
    ran=$((ran + 1))

    if start "$emulator" 25; then
        shot "$emulator-list"
        type_keys alt+l
        shot "$emulator-quit-box"
        type_keys Return
        report "$emulator" "Alt-L Enter ends with 0" "$(exit_status 10)" 0
    else
        report "$emulator" "starts in 80x25" no yes
    fi
    stop

    if start "$emulator" 25; then
        print_key=alt+t
        [ "$emulator" = lxterminal ] && print_key=ctrl+t
        type_keys Return
        shot "$emulator-tip"
        type_keys "$print_key" 1 Return 2 Return t
        shot "$emulator-range"
        i=0
        while [ ! -s "$work/printer.out" ] && [ $i -lt 250 ]; do
            sleep 0.1
            i=$((i + 1))
        done
        sleep 0.5
        shot "$emulator-after-printing"
        report "$emulator" "$print_key 1 Enter 2 Enter t prints lines 1 and 2" \
            "$(hex_of "$work/printer.out")" "$expected_print"
        type_keys Return alt+l Return
        report "$emulator" "after printing, Enter Alt-L Enter ends with 0" "$(exit_status 10)" 0
    else
        report "$emulator" "starts in 80x25" no yes
    fi
    stop

    # The search in every tip, in xterm: F3 finds the text in the second game's tip only, Enter
    # opens that tip, whose first line the range printing then sends; Enter goes back to the
    # results and Escape to the list.
    if [ "$emulator" = xterm ]; then
        if start "$emulator" 25; then
            type_keys F3 b e e t a Return
            sleep 0.5
            shot "$emulator-search-results"
            type_keys Return
            shot "$emulator-search-tip"
            type_keys alt+t 1 Return 1 Return t
            i=0
            while [ ! -s "$work/printer.out" ] && [ $i -lt 250 ]; do
                sleep 0.1
                i=$((i + 1))
            done
            sleep 0.5
            report "$emulator" "F3 beeta Enter Enter opens the tip that holds it" \
                "$(hex_of "$work/printer.out")" "$(printf 'BEETA\r\n\r\n\r\n' | hex_of)"
            type_keys Return Escape
            sleep 0.5
            shot "$emulator-search-back"
            type_keys alt+l Return
            report "$emulator" "back to the results and the list, Alt-L Enter ends with 0" \
                "$(exit_status 10)" 0
        else
            report "$emulator" "starts in 80x25" no yes
        fi
        stop

        if start "$emulator" 25; then
            # End Up: the game WIDE; End: ZPLAIN, whichever game the list comes back to.
            type_keys End Up Return
            sleep 0.7
            shot "$emulator-wide-tip"
            right_half "$work/wide.png"
            type_keys Return
            sleep 0.5
            type_keys End Return
            sleep 0.7
            shot "$emulator-plain-tip"
            right_half "$work/plain.png"
            report "$emulator" "a UTF-8 tip's wide characters take two columns: what follows is in place" \
                "$(compare -metric AE "$work/wide.png" "$work/plain.png" null: 2>&1)" 0
            type_keys Return alt+l Return
            report "$emulator" "after the UTF-8 tip Alt-L Enter ends with 0" "$(exit_status 10)" 0
        else
            report "$emulator" "starts in 80x25" no yes
        fi
        stop
    fi

    if start "$emulator" 50; then
        read -r rows cols <"$work/size"
        [ "$rows" -ge 43 ] || echo "      $emulator: asked for 80x50, got ${cols}x$rows"
        type_keys alt+m
        sleep 0.5
        shot "$emulator-info-50"
        type_keys Return Escape Return
        report "$emulator" "Alt-M in 50 rows, Enter Escape Enter ends with 0" "$(exit_status 10)" 0
    else
        report "$emulator" "starts in 80x50" no yes
    fi
    stop

    if start "$emulator" ""; then
        shot "$emulator-default-size"
        read -r rows cols <"$work/size"
        type_keys alt+l Return
        if [ "$rows" -lt 25 ] || [ "$cols" -lt 80 ]; then
            sleep 0.5
            type_keys ctrl+c
            report "$emulator" "${cols}x$rows by default: the notice takes no key, Ctrl-C ends with 255" \
                "$(exit_status 10)" 255
        else
            report "$emulator" "${cols}x$rows by default: Alt-L Enter ends with 0" "$(exit_status 10)" 0
        fi
    else
        report "$emulator" "starts in its default size" no yes
    fi
    stop
done

[ $ran -gt 0 ] || skip "no terminal emulator is installed"
echo "$checks checks, $failures failed"
[ $failures -eq 0 ]
