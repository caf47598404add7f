#!/usr/bin/env bash
# What the signed-in client costs, against the local stand-in services on a virtual display of its own:
#   idle: CPU time over a quiet minute and frames rendered over quiet seconds, first on the streaming
#         connection opened at sign-in, then again after the stand-in backend dropped it and the client
#         connected anew;
#   memory: the resident set on the home page after that first quiet minute, and its growth over an
#         hour's worth of device-status messages (one a second in real life), pushed as fast as they go;
#   start: process start to the home page with the session stored by that sign-in, run after run.
#   bench/signed_in/measure_signed_in.sh [BUILD]     BUILD defaults to build/bench
# Environment: IDLE_CPU_SECONDS (60), IDLE_FRAME_SECONDS (10), STATUS_MESSAGES (3600),
# HOME_START_RUNS (10), IDLE_DISPLAY (a free one when unset), IDLE_KEEP=1 keeps the temporary folder
# with the client's logs, BENCH_RESULTS=FILE appends each figure as "name value" to FILE.
# Exits 0 with a note when Xvfb, chromium, xdotool, jq or curl are missing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(realpath -m "${1:-$ROOT/build/bench}")"
CPU_SECONDS="${IDLE_CPU_SECONDS:-60}"
FRAME_SECONDS="${IDLE_FRAME_SECONDS:-10}"
MESSAGES="${STATUS_MESSAGES:-3600}"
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

for tool in Xvfb chromium xdotool jq curl; do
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

# A fresh account's folders; chromium, headless, is its system browser.
mkdir -p "$WORK/config/Corvane/Corvane" "$WORK/data/applications" "$WORK/cache"
jq -n --arg b "$BACKEND" --arg i "$IDENTITY" --arg g "$GOOGLE" '{
    backendHostUrl: $b, apiBaseUrl: ($b + "api/"), identityServerUrl: $i,
    updateFeedUrl: ($b + "updates/appcast.xml"),
    googleAuthorizationUrl: ($g + "o/oauth2/v2/auth"), googleUserInfoUrl: ($g + "oauth2/v3/userinfo")
}' >"$WORK/config/Corvane/Corvane/config.json"
cat >"$WORK/browser.sh" <<SCRIPT
#!/bin/sh
exec chromium --headless=new --no-sandbox --disable-gpu --no-first-run --no-default-browser-check \
    --user-data-dir='$WORK/browser-profile' "\$1" >>'$WORK/browser.log' 2>&1
SCRIPT
chmod +x "$WORK/browser.sh"
printf '[Desktop Entry]\nType=Application\nName=Bench browser\nExec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n' \
    "$WORK/browser.sh" >"$WORK/data/applications/bench-browser.desktop"
printf '[Default Applications]\nx-scheme-handler/http=bench-browser.desktop\nx-scheme-handler/https=bench-browser.desktop\n' \
    >"$WORK/config/mimeapps.list"

# The client of this account on the virtual display; QSG_RENDER_TIMING logs one line per frame.
client_env=(env -u DBUS_SESSION_BUS_ADDRESS -u QT_MESSAGE_PATTERN
    DISPLAY="$DISPLAY_NAME" QT_QPA_PLATFORM=xcb QSG_RENDER_TIMING=1 BROWSER="$WORK/browser.sh"
    XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache")
"${client_env[@]}" "$CLIENT" >"$WORK/client.log" 2>&1 &
CLIENT_PID=$!
PIDS+=("$CLIENT_PID")

logged() { grep -c -- "$1" "$WORK/client.log" || true; }
has_logged() { [ "$(logged "$1")" -ge "${2:-1}" ]; }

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

TICKS="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$CLIENT_PID/stat"; }
frames() { logged "frame rendered"; }
# Times the GUI thread went to sleep and woke up again: each timer tick is one.
wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$CLIENT_PID/task/$CLIENT_PID/status"; }
resident_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$CLIENT_PID/status"; }
# The private (anonymous) part of it, and what the mapped code of the software OpenGL of Xvfb (Mesa's
# llvmpipe with LLVM) adds: a machine with a GPU driver maps far less of that.
anonymous_kib() { awk '/^RssAnon:/ { print $2 }' "/proc/$CLIENT_PID/status"; }
software_gl_kib() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / { gl = ($6 ~ /libLLVM|_dri\.so|libgallium|libglapi/) } gl && /^Rss:/ { kib += $2 }
        END { print kib + 0 }' "/proc/$CLIENT_PID/smaps"
}

# Prints "<cpu seconds over CPU_SECONDS> <GUI-thread wakeups per second> <frames over FRAME_SECONDS>"
# for a quiet stretch.
measure() {
    sleep 5 # the last change settles
    local f0 f1 c0 c1 w0 w1
    f0="$(frames)"
    sleep "$FRAME_SECONDS"
    f1="$(frames)"
    c0="$(cpu_ticks)"
    w0="$(wakeups)"
    sleep "$CPU_SECONDS"
    c1="$(cpu_ticks)"
    w1="$(wakeups)"
    awk -v c="$((c1 - c0))" -v t="$TICKS" -v w="$((w1 - w0))" -v s="$CPU_SECONDS" -v f="$((f1 - f0))" \
        'BEGIN { printf "%.2f %.1f %d\n", c / t, w / s, f }'
}

# With the basic render loop the frame lines name it; the threaded one logs from its render thread.
if [ "$(frames)" -eq 0 ]; then
    die "The client logged no frame: QSG_RENDER_TIMING gave no per-frame line to count"
fi

read -r cpu_first wake_first frames_first <<<"$(measure)"
note "Before any loss: $cpu_first s CPU in ${CPU_SECONDS} s, $wake_first wakeups/s, $frames_first frames in ${FRAME_SECONDS} s"
rss_home="$(resident_kib)"
rss_home_anon="$(anonymous_kib)"
rss_home_gl="$(software_gl_kib)"
rss_home_after=$((SECONDS - home_since))
note "Resident on the home page after ${rss_home_after} s: $rss_home KiB ($rss_home_anon KiB private, $rss_home_gl KiB software OpenGL code)"

control POST streaming/drop >/dev/null || die "The devstack did not drop the streaming connection"
wait_for 30 has_logged "Streaming connection is up" 2 || die "The client did not connect again"
note "Connected again after the drop"
read -r cpu_again wake_again frames_again <<<"$(measure)"
note "After a reconnection: $cpu_again s CPU in ${CPU_SECONDS} s, $wake_again wakeups/s, $frames_again frames in ${FRAME_SECONDS} s"

# Device-status messages, the address switching between two of the devstack's table each time so that
# every message changes what the General tab shows. One curl, one connection, the requests in turn.
push_statuses() {
    local count="$1" file="$WORK/statuses.curl" i ip
    : >"$file"
    for ((i = 0; i < count; i++)); do
        if ((i % 2)); then ip=198.51.100.20; else ip=203.0.113.10; fi
        printf 'url = "%s_control/streaming/device-status"\nrequest = "POST"\nheader = "Content-Type: application/json"\ndata = "{\\"ip\\": \\"%s\\"}"\noutput = "/dev/null"\nfail\n' \
            "$BACKEND" "$ip" >>"$file"
        ((i + 1 == count)) || printf 'next\n' >>"$file"
    done
    curl -s -K "$file" || die "Pushing the device-status messages failed"
}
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
push_statuses 200 # warm-up: every view, cache and pool the messages touch exists
settle
rss_before="$(resident_kib)"
shown_before="$(logged "General tab: ")"
pushed_at=$EPOCHREALTIME
push_statuses "$MESSAGES"
push_seconds="$(awk -v a="$pushed_at" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')"
settle
rss_after="$(resident_kib)"
# The General tab logs each state it shows: the messages did reach the screen.
shown=$(($(logged "General tab: ") - shown_before))
control DELETE streaming/device-status >/dev/null || true
note "$MESSAGES device-status messages in ${push_seconds} s ($shown states shown): resident $rss_before KiB before, $rss_after KiB after"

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

growth=$((rss_after - rss_before))
cpu_percent() { awk -v c="$1" -v s="$CPU_SECONDS" 'BEGIN { printf "%.3f", 100 * c / s }'; }
result idle_cpu_seconds "$cpu_first"
result idle_cpu_percent "$(cpu_percent "$cpu_first")"
result idle_wakeups "$wake_first"
result idle_frames "$frames_first"
result reconnected_cpu_seconds "$cpu_again"
result reconnected_cpu_percent "$(cpu_percent "$cpu_again")"
result reconnected_wakeups "$wake_again"
result reconnected_frames "$frames_again"
result cpu_window_seconds "$CPU_SECONDS"
result frame_window_seconds "$FRAME_SECONDS"
result home_rss_kib "$rss_home"
result home_rss_anon_kib "$rss_home_anon"
result home_rss_software_gl_kib "$rss_home_gl"
result home_rss_after_seconds "$rss_home_after"
result status_messages "$MESSAGES"
result status_push_seconds "$push_seconds"
result status_states_shown "$shown"
result status_rss_before_kib "$rss_before"
result status_rss_after_kib "$rss_after"
result status_rss_growth_kib "$growth"
result home_start_runs "$START_RUNS"
result home_start_median_ms "$start_median"
result home_start_min_ms "$start_min"
result home_start_max_ms "$start_max"

printf '\nThe signed-in client (%s)\n' "$(basename "$CLIENT")"
printf '%-24s %16s %22s %16s\n' "" "CPU s / ${CPU_SECONDS} s" "GUI-thread wakeups/s" "frames / ${FRAME_SECONDS} s"
printf '%-24s %16s %22s %16s\n' "before any loss" "$cpu_first" "$wake_first" "$frames_first"
printf '%-24s %16s %22s %16s\n' "after a reconnection" "$cpu_again" "$wake_again" "$frames_again"
printf 'Resident on the home page after %s s: %s KiB (%s KiB private, %s KiB software OpenGL code)\n' \
    "$rss_home_after" "$rss_home" "$rss_home_anon" "$rss_home_gl"
printf '%s device-status messages: resident %s KiB before, %s KiB after (%+d KiB)\n' \
    "$MESSAGES" "$rss_before" "$rss_after" "$growth"
printf 'Start to the home page, stored session, %s runs: median %s ms (%s to %s)\n' \
    "$START_RUNS" "$start_median" "$start_min" "$start_max"
