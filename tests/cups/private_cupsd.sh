#!/bin/sh
# A private CUPS scheduler for the printing tests, wholly inside one directory: its own
# configuration, spool, state and logs, listening only on the Unix socket DIR/cups.sock (no
# network listener, no web interface, no sharing or discovery). It has two queues. "tulostin",
# the default destination, is a raw queue whose backend appends every job's bytes unchanged to
# the file DIR/printed. "pdf" is a printer of today that takes PDF, as IPP Everywhere printers
# do: CUPS's own filters turn a text job into PDF, which the same backend writes to
# DIR/printed.pdf. (CUPS's own file: device writes nothing for a raw queue, which has no
# filter, so the queue has a backend of its own, in a private copy of the server's program
# directory.) The scheduler keeps each job's document as it took it from the client, in
# DIR/spool/dJJJJJ-001 for job JJJJJ. Installs nothing: cupsd, lpadmin, lpstat, cupsenable and
# cupsaccept must be there.
#
#   private_cupsd.sh start DIR   writes the configuration, starts cupsd, adds the queue
#   private_cupsd.sh stop DIR    stops that cupsd and waits for it to end
#
# Clients reach it with CUPS_SERVER=DIR/cups.sock.
set -eu
PATH="/usr/sbin:/sbin:$PATH"
system_server_bin=/usr/lib/cups

# Says how the script is called and ends with 2.
usage() {
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}

[ $# -eq 2 ] || usage
dir=$2

# Configures and starts the scheduler in DIR, waits until it answers and adds its queues.
start() {
    for tool in cupsd lpadmin lpstat cupsenable cupsaccept; do
        command -v "$tool" >/dev/null 2>&1 || {
            echo "$0: $tool is missing (Debian packages cups and cups-client)" >&2
            exit 1
        }
    done
    [ -x "$system_server_bin/daemon/cups-exec" ] || {
        echo "$0: $system_server_bin/daemon/cups-exec is missing (Debian package cups)" >&2
        exit 1
    }
    mkdir -p "$dir/etc" "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log" \
        "$dir/serverbin/backend"
    ln -sf "$system_server_bin/daemon" "$dir/serverbin/daemon"
    ln -sf "$system_server_bin/filter" "$dir/serverbin/filter"
    # Started as root, the scheduler runs backends as an unprivileged user: the directory and
    # the file that the jobs go to must be reachable by it.
    chmod 755 "$dir"
    : >"$dir/printed"
    : >"$dir/printed.pdf"
    chmod 666 "$dir/printed" "$dir/printed.pdf"

    # The backend: with no arguments it lists its device; with a job it appends the job's
    # file (argument 6) or its standard input to the file named by its device URI.
    cat >"$dir/serverbin/backend/tofile" <<'BACKEND'
#!/bin/sh
if [ $# -eq 0 ]; then
    echo 'file tofile "Unknown" "Test file printer"'
    exit 0
fi
target=${DEVICE_URI#tofile:}
if [ $# -ge 6 ]; then
    cat "$6" >>"$target" || exit 1
else
    cat >>"$target" || exit 1
fi
BACKEND
    chmod 755 "$dir/serverbin/backend/tofile"

    # A PostScript printer description of a printer that takes PDF and nothing else.
    cat >"$dir/pdf.ppd" <<'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PKPDF.PPD"
*Manufacturer: "Test"
*Product: "(PDF printer)"
*ModelName: "Test PDF printer"
*ShortNickName: "Test PDF printer"
*NickName: "Test PDF printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*TTRasterizer: Type42
*cupsFilter2: "application/pdf application/pdf 0 -"
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4: "18 36 577 806"
*DefaultPaperDimension: A4
*PaperDimension A4: "595 842"
PPD

    cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
ServerBin $dir/serverbin
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
Printcap $dir/printcap
CONF
    cat >"$dir/etc/cupsd.conf" <<CONF
Listen $dir/cups.sock
WebInterface No
Browsing No
BrowseLocalProtocols none
DefaultShared No
DefaultAuthType None
LogLevel warn
PreserveJobFiles Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF

    cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
        >"$dir/log/cupsd.out" 2>&1 &
    echo $! >"$dir/cupsd.pid"

    export CUPS_SERVER="$dir/cups.sock"
    tries=0
    # lpstat -r ends with 0 either way; its words tell whether the scheduler answered.
    until [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 300 ] || ! kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null; then
            echo "$0: cupsd did not start:" >&2
            cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
            stop
            exit 1
        fi
        sleep 0.1
    done
    # A scheduler that has just begun to answer can still drop a connection now and then.
    retry lpadmin -p tulostin -v "tofile:$dir/printed"
    retry cupsenable tulostin
    retry cupsaccept tulostin
    retry lpadmin -d tulostin
    retry lpadmin -p pdf -v "tofile:$dir/printed.pdf" -P "$dir/pdf.ppd"
    retry cupsenable pdf
    retry cupsaccept pdf
}

# Runs a CUPS client command, again up to fifty times while it fails to reach the scheduler.
retry() {
    attempt=0
    until "$@" 2>"$dir/log/client.err"; do
        attempt=$((attempt + 1))
        if [ $attempt -ge 50 ]; then
            cat "$dir/log/client.err" >&2
            return 1
        fi
        sleep 0.1
    done
}

# Ends the scheduler that start left running in DIR, if any.
stop() {
    [ -f "$dir/cupsd.pid" ] || return 0
    pid=$(cat "$dir/cupsd.pid")
    rm -f "$dir/cupsd.pid"
    kill "$pid" 2>/dev/null || return 0
    tries=0
    while kill -0 "$pid" 2>/dev/null; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ]; then
            kill -9 "$pid" 2>/dev/null || true
            break
        fi
        sleep 0.1
    done
}

case $1 in
start) start ;;
stop) stop ;;
*) usage ;;
esac
