#!/usr/bin/env bash
# What the signed-in client costs, against the local stand-in services on a virtual display of its own:
#   idle: CPU time over a quiet minute and frames rendered over quiet seconds, first on the streaming
#         connection opened at sign-in, then again after the stand-in backend dropped it and the client
#         connected anew; the client's icon is shown in a stand-in status area on a bus of this run's
#         own all along, and what it sends there counted;
#   memory: the private (anonymous) memory on the home page after that first quiet minute, beside a
#         minimal Qt Quick window shown on the same display for as long, and its growth over a working
#         day squeezed into minutes: a status message a second, the session renewed hourly, stream drops
#         and visits of My devices;
#   start: process start to the home page with the session stored by that sign-in, run after run, and
#         the private memory of such a start after a quiet minute, again beside the minimal window.
#   bench/signed_in/measure_signed_in.sh [BUILD]     BUILD defaults to build/bench
# Environment: IDLE_CPU_SECONDS (60), IDLE_FRAME_SECONDS (10), DAY_MESSAGES (86400), DAY_RENEWALS (24),
# DAY_DROPS (50), DAY_VISITS (100), RENEW_EVERY (6, the access token's seconds during the day),
# HOME_START_RUNS (10), IDLE_DISPLAY (a free one when unset), IDLE_KEEP=1 keeps the temporary folder
# with the client's logs, BENCH_RESULTS=FILE appends each figure as "name value" to FILE.
# Exits 0 with a note when Xvfb, chromium, xdotool, jq, curl or dbus-daemon are missing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(realpath -m "${1:-$ROOT/build/bench}")"
CPU_SECONDS="${IDLE_CPU_SECONDS:-60}"
FRAME_SECONDS="${IDLE_FRAME_SECONDS:-10}"
DAY_MESSAGES="${DAY_MESSAGES:-86400}"
DAY_RENEWALS="${DAY_RENEWALS:-24}"
DAY_DROPS="${DAY_DROPS:-50}"
DAY_VISITS="${DAY_VISITS:-100}"
RENEW_EVERY="${RENEW_EVERY:-6}"
START_RUNS="${HOME_START_RUNS:-10}"
ACCOUNT="mira.kovac@brasko-group.example"

note() { printf '\033[1m--> %s\033[0m\n' "$*" >&2; }
die() {
    printf '\033[1;31m--> %s\033[0m\n' "$*" >&2
    [ -n "${WORK:-}" ] && [ -f "$WORK/client.log" ] && tail -n 30 "$WORK/client.log" >&2
    exit 1
}
result() {
    [ -z "${BENCH_RESULTS:-}" ] || printf '%s %s\n' "$1" "$2" >>"$BENCH_RESULTS"
}

for tool in Xvfb chromium xdotool jq curl dbus-daemon; do
    if ! command -v "$tool" >/dev/null; then
        note "Signed-in measurements skipped: $tool is not installed"
        exit 0
    fi
done
[ -f "$BUILD/bench/signed_in/programs.env" ] ||
    die "No $BUILD/bench/signed_in/programs.env: configure $BUILD with benchmarks"
# shellcheck source=/dev/null
source "$BUILD/bench/signed_in/programs.env"
[ -x "$CLIENT" ] || die "The client $CLIENT was not built"
[ -x "$DEVSTACK" ] || die "The stand-in services $DEVSTACK were not built"
[ -x "$MINIMAL" ] || die "The minimal Qt Quick program $MINIMAL was not built"
[ -x "$STATUS_AREA" ] || die "The stand-in status area $STATUS_AREA was not built"
((DAY_VISITS >= DAY_DROPS && DAY_DROPS > 0)) || die "DAY_VISITS must be at least DAY_DROPS, which must be 1 or more"

WORK="$(mktemp -d)"
PIDS=()
cleanup() {
    local pid
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
        pid="${PIDS[i]}"
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    # The browser of this run only, found by its own profile folder.
    pkill -f "user-data-dir=$WORK/browser-profile" 2>/dev/null || true
    if [ "${IDLE_KEEP:-0}" = 1 ]; then
        note "Kept $WORK"
    else
        rm -rf "$WORK"
    fi
}
trap cleanup EXIT

# Waits until the command succeeds, up to $1 seconds.
wait_for() {
    local seconds="$1"
    shift
    local end=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.2
    done
}

# A virtual display of its own, unless one is given.
if [ -n "${IDLE_DISPLAY:-}" ]; then
    DISPLAY_NAME="$IDLE_DISPLAY"
    Xvfb "$DISPLAY_NAME" -screen 0 1280x900x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    PIDS+=($!)
    wait_for 10 xdpyinfo -display "$DISPLAY_NAME" >/dev/null 2>&1 || sleep 2
else
    exec 5>"$WORK/display"
    Xvfb -displayfd 5 -screen 0 1280x900x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    PIDS+=($!)
    wait_for 10 test -s "$WORK/display" || die "Xvfb did not start"
    DISPLAY_NAME=":$(head -n 1 "$WORK/display")"
fi
note "Virtual display $DISPLAY_NAME"

"$DEVSTACK" --port 0 --print-ports >"$WORK/devstack.out" 2>"$WORK/devstack.log" &
PIDS+=($!)
wait_for 15 grep -q backend "$WORK/devstack.out" || die "corvane-devstack did not start"
ports="$(head -n 1 "$WORK/devstack.out")"
BACKEND="http://127.0.0.1:$(jq -r .backend <<<"$ports")/"
IDENTITY="http://127.0.0.1:$(jq -r .identity <<<"$ports")/"
GOOGLE="http://127.0.0.1:$(jq -r .google <<<"$ports")/"
control() { curl -sf -X "$1" -H 'Content-Type: application/json' -d "${3:-{\}}" "${BACKEND}_control/$2"; }
control POST google/auto-choose "{\"account\":\"$ACCOUNT\"}" >/dev/null || die "The devstack control did not answer"

# A session bus of this run's own, which starts nothing by itself, with a stand-in status area on it.
cat >"$WORK/bus.conf" <<CONF
<busconfig><type>session</type><listen>unix:dir=$WORK</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/></policy></busconfig>
CONF
dbus-daemon --config-file="$WORK/bus.conf" --nofork --print-address=3 3>"$WORK/bus" 2>"$WORK/bus.log" &
PIDS+=($!)
wait_for 10 test -s "$WORK/bus" || die "dbus-daemon did not start"
BUS="$(head -n 1 "$WORK/bus")"
DBUS_SESSION_BUS_ADDRESS="$BUS" "$STATUS_AREA" >"$WORK/status-area.log" 2>&1 &
PIDS+=($!)
wait_for 10 grep -qx ready "$WORK/status-area.log" || die "The stand-in status area did not start"
icon_updates() { grep -c '^updated ' "$WORK/status-area.log" || true; }

# A fresh account's folders; chromium, headless, is its system browser.
mkdir -p "$WORK/config/Corvane/Corvane" "$WORK/data/applications" "$WORK/cache"
jq -n --arg b "$BACKEND" --arg i "$IDENTITY" --arg g "$GOOGLE" '{
    backendHostUrl: $b, apiBaseUrl: ($b + "api/"), identityServerUrl: $i,
    updateFeedUrl: ($b + "updates/appcast.xml"),
    googleAuthorizationUrl: ($g + "o/oauth2/v2/auth"), googleUserInfoUrl: ($g + "oauth2/v3/userinfo")
}' >"$WORK/config/Corvane/Corvane/config.json"
# The browser stays off the bus: it would start the desktop's accessibility services there. Its
# single-instance socket goes in a folder of the temporary one, which outlives a stopped browser.
mkdir -p "$WORK/browser-tmp"
cat >"$WORK/browser.sh" <<SCRIPT
#!/bin/sh
unset DBUS_SESSION_BUS_ADDRESS
export TMPDIR='$WORK/browser-tmp'
exec chromium --headless=new --no-sandbox --disable-gpu --no-first-run --no-default-browser-check \
    --user-data-dir='$WORK/browser-profile' "\$1" >>'$WORK/browser.log' 2>&1
SCRIPT
chmod +x "$WORK/browser.sh"
printf '[Desktop Entry]\nType=Application\nName=Bench browser\nExec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n' \
    "$WORK/browser.sh" >"$WORK/data/applications/bench-browser.desktop"
printf '[Default Applications]\nx-scheme-handler/http=bench-browser.desktop\nx-scheme-handler/https=bench-browser.desktop\n' \
    >"$WORK/config/mimeapps.list"

# The client of this account on the virtual display; QSG_RENDER_TIMING logs one line per frame.
client_env=(env -u QT_MESSAGE_PATTERN DBUS_SESSION_BUS_ADDRESS="$BUS"
    DISPLAY="$DISPLAY_NAME" QT_QPA_PLATFORM=xcb QSG_RENDER_TIMING=1 BROWSER="$WORK/browser.sh"
    XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache")
"${client_env[@]}" "$CLIENT" >"$WORK/client.log" 2>&1 &
CLIENT_PID=$!
PIDS+=("$CLIENT_PID")

logged() { grep -c -- "$1" "$WORK/client.log" || true; }
has_logged() { [ "$(logged "$1")" -ge "${2:-1}" ]; }
# The private (anonymous) memory of a process.
anonymous_kib() { awk '/^Anonymous:/ { print $2 }' "/proc/$1/smaps_rollup"; }
# The minimal Qt Quick window on the same display, started beside the client as the memory reference.
start_minimal() {
    "${client_env[@]}" "$MINIMAL" --stay >>"$WORK/minimal.log" 2>&1 &
    MINIMAL_PID=$!
    PIDS+=("$MINIMAL_PID")
}
stop_minimal() {
    kill "$MINIMAL_PID" 2>/dev/null || true
    wait "$MINIMAL_PID" 2>/dev/null || true
}

wait_for 30 has_logged "Page stack replaced by SignInRoute" || die "The sign-in page did not open"
# The page may still be loading when its route is logged: press until the flow has started.
for _ in 1 2 3 4 5 6 7 8 9 10; do
    DISPLAY="$DISPLAY_NAME" xdotool search --sync --onlyvisible --name '^Corvane$' windowfocus --sync \
        key --clearmodifiers Return >/dev/null 2>&1 || true
    wait_for 2 has_logged "Google sign-in: waiting for the browser" && break
done
wait_for 90 has_logged "Page stack replaced by HomeRoute" || die "Signing in did not finish"
wait_for 30 has_logged "Streaming connection is up" || die "The streaming connection did not open"
pkill -f "user-data-dir=$WORK/browser-profile" 2>/dev/null || true
note "Signed in; the streaming connection is up"
home_since=$SECONDS
start_minimal

TICKS="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$CLIENT_PID/stat"; }
frames() { logged "frame rendered"; }
# Times the GUI thread went to sleep and woke up again: each timer tick is one.
wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$CLIENT_PID/task/$CLIENT_PID/status"; }
resident_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$CLIENT_PID/status"; }
# What the mapped code of the software OpenGL of Xvfb (Mesa's llvmpipe with LLVM) adds to the client's
# resident set: a machine with a GPU driver maps far less of that.
software_gl_kib() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / { gl = ($6 ~ /libLLVM|_dri\.so|libgallium|libglapi/) } gl && /^Rss:/ { kib += $2 }
        END { print kib + 0 }' "/proc/$CLIENT_PID/smaps"
}

# Prints "<cpu seconds over CPU_SECONDS> <GUI-thread wakeups per second> <frames over FRAME_SECONDS>
# <updates of the status-area icon over both>" for a quiet stretch.
measure() {
    sleep 5 # the last change settles
    local f0 f1 c0 c1 w0 w1 i0
    i0="$(icon_updates)"
    f0="$(frames)"
    sleep "$FRAME_SECONDS"
    f1="$(frames)"
    c0="$(cpu_ticks)"
    w0="$(wakeups)"
    sleep "$CPU_SECONDS"
    c1="$(cpu_ticks)"
    w1="$(wakeups)"
    awk -v c="$((c1 - c0))" -v t="$TICKS" -v w="$((w1 - w0))" -v s="$CPU_SECONDS" -v f="$((f1 - f0))" \
        -v i="$(($(icon_updates) - i0))" 'BEGIN { printf "%.2f %.1f %d %d\n", c / t, w / s, f, i }'
}

# With the basic render loop the frame lines name it; the threaded one logs from its render thread.
if [ "$(frames)" -eq 0 ]; then
    die "The client logged no frame: QSG_RENDER_TIMING gave no per-frame line to count"
fi

grep -q '^registered ' "$WORK/status-area.log" || die "The client's icon did not show in the status area"
read -r cpu_first wake_first frames_first icon_first <<<"$(measure)"
note "Before any loss: $cpu_first s CPU in ${CPU_SECONDS} s, $wake_first wakeups/s, $frames_first frames in ${FRAME_SECONDS} s, $icon_first icon updates"
rss_home="$(resident_kib)"
rss_home_anon="$(anonymous_kib "$CLIENT_PID")"
minimal_anon="$(anonymous_kib "$MINIMAL_PID")"
stop_minimal
rss_home_gl="$(software_gl_kib)"
rss_home_after=$((SECONDS - home_since))
note "Resident on the home page after ${rss_home_after} s: $rss_home KiB ($rss_home_anon KiB private, $rss_home_gl KiB software OpenGL code); the minimal window $minimal_anon KiB private"

control POST streaming/drop >/dev/null || die "The devstack did not drop the streaming connection"
wait_for 30 has_logged "Streaming connection is up" 2 || die "The client did not connect again"
note "Connected again after the drop"
read -r cpu_again wake_again frames_again icon_again <<<"$(measure)"
note "After a reconnection: $cpu_again s CPU in ${CPU_SECONDS} s, $wake_again wakeups/s, $frames_again frames in ${FRAME_SECONDS} s, $icon_again icon updates"

# Device-status messages, the address switching between two of the devstack's table each time so that
# every message changes what the General tab shows. One curl, one connection, the requests in turn.
status_file() {
    local count="$1" file="$WORK/statuses-$1.curl" i ip
    if [ ! -f "$file" ]; then
        for ((i = 0; i < count; i++)); do
            if ((i % 2)); then ip=198.51.100.20; else ip=203.0.113.10; fi
            printf 'url = "%s_control/streaming/device-status"\nrequest = "POST"\nheader = "Content-Type: application/json"\ndata = "{\\"ip\\": \\"%s\\"}"\noutput = "/dev/null"\nfail\n' \
                "$BACKEND" "$ip"
            ((i + 1 == count)) || printf 'next\n'
        done >"$file"
    fi
    printf '%s\n' "$file"
}
push_statuses() { curl -s -K "$(status_file "$1")" || die "Pushing the device-status messages failed"; }
# Waits until the client has used no CPU for two seconds: it has worked through what it was sent.
settle() {
    local before after
    after="$(cpu_ticks)"
    for _ in $(seq 60); do
        before="$after"
        sleep 2
        after="$(cpu_ticks)"
        [ "$before" != "$after" ] || return 0
    done
}
click_in_window() {
    DISPLAY="$DISPLAY_NAME" xdotool search --sync --onlyvisible --name '^Corvane$' windowfocus --sync \
        mousemove --window %1 "$1" "$2" click 1 >/dev/null 2>&1
}
device_lists_asked() {
    curl -sf "${BACKEND}_control/requests?server=backend&path=/devices.myDevices" | jq '.requests | length'
}
more_device_lists_than() { [ "$(device_lists_asked)" -gt "$1" ]; }
# My devices in the side bar, until its list is asked for, and back to General.
visit_my_devices() {
    local asked visited=0
    asked="$(device_lists_asked)"
    for _ in 1 2 3 4 5; do
        click_in_window 100 188
        if wait_for 3 more_device_lists_than "$asked"; then
            visited=1
            break
        fi
    done
    ((visited)) || die "My devices did not open"
    sleep 0.3
    click_in_window 90 116
}
drop_stream() {
    local ups
    ups="$(logged "Streaming connection is up")"
    control POST streaming/drop >/dev/null || die "The devstack did not drop the streaming connection"
    wait_for 60 has_logged "Streaming connection is up" $((ups + 1)) || die "The client did not connect again"
}

# A working day at one status message a second, squeezed: 86,400 messages, the session renewed 24 times,
# the stream dropped 50 times and My devices opened 100 times, in rounds of messages, a visit and now and
# then a drop. A few rounds run first, so that what the work builds once and keeps (caches, pools,
# compiled views, the script engine's heap) is in the baseline.
per_round=$((DAY_MESSAGES / DAY_VISITS))
day_round() {
    push_statuses "$per_round"
    visit_my_devices
    if [ "${1:-}" = drop ]; then drop_stream; fi
}
default_lifetimes="$(control GET token-lifetimes)"
control PUT token-lifetimes "{\"backendAccess\": $RENEW_EVERY}" >/dev/null
# The backend refuses the session once, on the next visit of My devices: the client renews it at once,
# with the lifetime the devstack now gives.
renew_now() {
    local renewals
    control POST failures '{"server": "backend", "path": "/devices.myDevices", "status": 401, "body": "Unauthorized", "times": 1}' \
        >/dev/null || die "The devstack refused the failure rule"
    renewals="$(logged "Session renewed")"
    visit_my_devices
    wait_for 30 has_logged "Session renewed" $((renewals + 1)) || die "The session was not renewed"
}
renew_now # from now on with the short lifetime
for _ in 1 2 3 4 5; do day_round drop; done
settle
sleep 12 # what the views freed is handed back ten seconds after they changed
day_before="$(anonymous_kib "$CLIENT_PID")"
renewals_before="$(logged "Session renewed")"
shown_before="$(logged "General tab: ")"
day_started=$SECONDS
day_drops=0
for ((round = 0; round < DAY_VISITS; round++)); do
    if ((round % (DAY_VISITS / DAY_DROPS) == 0 && day_drops < DAY_DROPS)); then
        day_round drop
        day_drops=$((day_drops + 1))
    else
        day_round
    fi
done
wait_for 600 has_logged "Session renewed" $((renewals_before + DAY_RENEWALS)) ||
    die "The session was renewed $(($(logged "Session renewed") - renewals_before)) times, not $DAY_RENEWALS"
control PUT token-lifetimes "$default_lifetimes" >/dev/null
renew_now # so that the session in hand lives long again
day_seconds=$((SECONDS - day_started))
settle
sleep 12
day_after="$(anonymous_kib "$CLIENT_PID")"
day_renewals=$(($(logged "Session renewed") - renewals_before))
shown=$(($(logged "General tab: ") - shown_before))
control DELETE streaming/device-status >/dev/null || true
note "A day in ${day_seconds} s: $((per_round * DAY_VISITS)) messages ($shown states shown), $day_renewals renewals, $day_drops drops, $DAY_VISITS visits of My devices: private $day_before KiB before, $day_after KiB after"

# The signed-in client stops as a user's session would end it; its stored session stays.
kill -TERM "$CLIENT_PID"
wait "$CLIENT_PID" 2>/dev/null || true

# Starts the client of this account and prints the milliseconds from just before its process starts
# to its log line of the home page; reads that log through a pipe, so nothing polls.
start_to_home_ms() {
    local fifo="$WORK/start.fifo" log="$WORK/start-$1.log" t0 t1="" line pid drain
    rm -f "$fifo"
    mkfifo "$fifo"
    t0=$EPOCHREALTIME
    "${client_env[@]}" "$CLIENT" >"$fifo" 2>&1 &
    pid=$!
    exec 7<"$fifo"
    while IFS= read -r -t 30 -u 7 line; do
        printf '%s\n' "$line" >>"$log"
        case "$line" in
        *"Page stack replaced by HomeRoute"*)
            t1=$EPOCHREALTIME
            break
            ;;
        esac
    done
    cat <&7 >>"$log" &
    drain=$!
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    wait "$drain" 2>/dev/null || true
    exec 7<&-
    [ -n "$t1" ] || return 1
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.0f\n", (b - a) * 1000 }'
}
start_to_home_ms warmup >/dev/null || die "A start with the stored session did not reach the home page"
starts=()
for ((run = 1; run <= START_RUNS; run++)); do
    ms="$(start_to_home_ms "$run")" || die "Start $run did not reach the home page"
    starts+=("$ms")
done
read -r start_median start_min start_max <<<"$(printf '%s\n' "${starts[@]}" | sort -n |
    awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }')"
note "Start to the home page with a stored session: ${starts[*]} ms"

# How an employee's client mostly runs: started at login with the stored session, then left alone.
"${client_env[@]}" "$CLIENT" >"$WORK/restarted.log" 2>&1 &
CLIENT_PID=$!
PIDS+=("$CLIENT_PID")
wait_for 30 grep -q "Page stack replaced by HomeRoute" "$WORK/restarted.log" ||
    die "A start with the stored session did not reach the home page"
restarted_since=$SECONDS
start_minimal
sleep "$CPU_SECONDS"
restarted_anon="$(anonymous_kib "$CLIENT_PID")"
restarted_minimal_anon="$(anonymous_kib "$MINIMAL_PID")"
restarted_after=$((SECONDS - restarted_since))
stop_minimal
kill -TERM "$CLIENT_PID"
wait "$CLIENT_PID" 2>/dev/null || true
note "Started with the stored session, after ${restarted_after} s on the home page: $restarted_anon KiB private; the minimal window $restarted_minimal_anon KiB"

cpu_percent() { awk -v c="$1" -v s="$CPU_SECONDS" 'BEGIN { printf "%.3f", 100 * c / s }'; }
result idle_cpu_seconds "$cpu_first"
result idle_cpu_percent "$(cpu_percent "$cpu_first")"
result idle_wakeups "$wake_first"
result idle_frames "$frames_first"
result idle_icon_updates "$icon_first"
result reconnected_cpu_seconds "$cpu_again"
result reconnected_cpu_percent "$(cpu_percent "$cpu_again")"
result reconnected_wakeups "$wake_again"
result reconnected_frames "$frames_again"
result reconnected_icon_updates "$icon_again"
result cpu_window_seconds "$CPU_SECONDS"
result frame_window_seconds "$FRAME_SECONDS"
result home_rss_kib "$rss_home"
result home_rss_anon_kib "$rss_home_anon"
result home_rss_software_gl_kib "$rss_home_gl"
result home_rss_after_seconds "$rss_home_after"
result minimal_anon_kib "$minimal_anon"
result restarted_anon_kib "$restarted_anon"
result restarted_minimal_anon_kib "$restarted_minimal_anon"
result restarted_after_seconds "$restarted_after"
result day_messages "$((per_round * DAY_VISITS))"
result day_states_shown "$shown"
result day_renewals "$day_renewals"
result day_drops "$day_drops"
result day_visits "$DAY_VISITS"
result day_seconds "$day_seconds"
result day_anon_before_kib "$day_before"
result day_anon_after_kib "$day_after"
result day_anon_growth_kib "$((day_after - day_before))"
result home_start_runs "$START_RUNS"
result home_start_median_ms "$start_median"
result home_start_min_ms "$start_min"
result home_start_max_ms "$start_max"

printf '\nThe signed-in client (%s)\n' "$(basename "$CLIENT")"
printf '%-24s %16s %22s %16s %14s\n' "" "CPU s / ${CPU_SECONDS} s" "GUI-thread wakeups/s" "frames / ${FRAME_SECONDS} s" "icon updates"
printf '%-24s %16s %22s %16s %14s\n' "before any loss" "$cpu_first" "$wake_first" "$frames_first" "$icon_first"
printf '%-24s %16s %22s %16s %14s\n' "after a reconnection" "$cpu_again" "$wake_again" "$frames_again" "$icon_again"
printf 'Resident on the home page after %s s: %s KiB (%s KiB private, %s KiB software OpenGL code); minimal window %s KiB private\n' \
    "$rss_home_after" "$rss_home" "$rss_home_anon" "$rss_home_gl" "$minimal_anon"
printf 'Started with the stored session, after %s s: %s KiB private; minimal window %s KiB private\n' \
    "$restarted_after" "$restarted_anon" "$restarted_minimal_anon"
printf 'A day (%s messages, %s renewals, %s drops, %s visits) in %s s: private %s KiB before, %s KiB after (%+d KiB)\n' \
    "$((per_round * DAY_VISITS))" "$day_renewals" "$day_drops" "$DAY_VISITS" "$day_seconds" "$day_before" \
    "$day_after" "$((day_after - day_before))"
printf 'Start to the home page, stored session, %s runs: median %s ms (%s to %s)\n' \
    "$START_RUNS" "$start_median" "$start_min" "$start_max"
