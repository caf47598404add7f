#!/usr/bin/env bash
# What the signed-in client costs while nothing happens: CPU time over a quiet minute and frames rendered
# over quiet seconds, first on the streaming connection it opened at sign-in, then again after the
# stand-in backend dropped it and the client connected anew.
#   bench/idle/measure_idle.sh [BUILD]     BUILD defaults to build/bench
# Environment: IDLE_CPU_SECONDS (60), IDLE_FRAME_SECONDS (10), IDLE_DISPLAY (a free one when unset),
# IDLE_KEEP=1 keeps the temporary folder with the client's log.
# Exits 0 with a note when Xvfb, chromium, xdotool, jq or curl are missing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(realpath -m "${1:-$ROOT/build/bench}")"
CPU_SECONDS="${IDLE_CPU_SECONDS:-60}"
FRAME_SECONDS="${IDLE_FRAME_SECONDS:-10}"
ACCOUNT="mira.kovac@brasko-group.example"

note() { printf '\033[1m--> %s\033[0m\n' "$*" >&2; }
die() {
    printf '\033[1;31m--> %s\033[0m\n' "$*" >&2
    [ -n "${WORK:-}" ] && [ -f "$WORK/client.log" ] && tail -n 30 "$WORK/client.log" >&2
    exit 1
}

for tool in Xvfb chromium xdotool jq curl; do
    if ! command -v "$tool" >/dev/null; then
        note "Idle cost skipped: $tool is not installed"
        exit 0
    fi
done
[ -f "$BUILD/bench/idle/programs.env" ] || die "No $BUILD/bench/idle/programs.env: configure $BUILD with benchmarks"
# shellcheck source=/dev/null
source "$BUILD/bench/idle/programs.env"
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

# QSG_RENDER_TIMING logs one line per frame the scene graph renders.
env -u DBUS_SESSION_BUS_ADDRESS -u QT_MESSAGE_PATTERN \
    DISPLAY="$DISPLAY_NAME" QT_QPA_PLATFORM=xcb QSG_RENDER_TIMING=1 BROWSER="$WORK/browser.sh" \
    XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache" \
    "$CLIENT" >"$WORK/client.log" 2>&1 &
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

TICKS="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$CLIENT_PID/stat"; }
frames() { logged "frame rendered"; }
# Times the GUI thread went to sleep and woke up again: each timer tick is one.
wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$CLIENT_PID/task/$CLIENT_PID/status"; }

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

control POST streaming/drop >/dev/null || die "The devstack did not drop the streaming connection"
wait_for 30 has_logged "Streaming connection is up" 2 || die "The client did not connect again"
note "Connected again after the drop"
read -r cpu_again wake_again frames_again <<<"$(measure)"
note "After a reconnection: $cpu_again s CPU in ${CPU_SECONDS} s, $wake_again wakeups/s, $frames_again frames in ${FRAME_SECONDS} s"

printf '\nIdle cost of the signed-in client (%s)\n' "$(basename "$CLIENT")"
printf '%-24s %16s %22s %16s\n' "" "CPU s / ${CPU_SECONDS} s" "GUI-thread wakeups/s" "frames / ${FRAME_SECONDS} s"
printf '%-24s %16s %22s %16s\n' "before any loss" "$cpu_first" "$wake_first" "$frames_first"
printf '%-24s %16s %22s %16s\n' "after a reconnection" "$cpu_again" "$wake_again" "$frames_again"
