# Shared helpers of the project scripts. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

log() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }

# Installs the Debian packages listed in scripts/deps/*.apt, and in any further list files given, that
# are not installed yet.
install_packages() {
    local wanted=() missing=()
    mapfile -t wanted < <(cat "$ROOT"/scripts/deps/*.apt "$@" | sed 's/#.*//' | awk 'NF {print $1}' | sort -u)
    for pkg in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    if ((${#missing[@]} == 0)); then
        return 0
    fi
    log "Installing ${#missing[@]} missing packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Runs the per-area set-up hooks (front-end assets and the like) in scripts/deps/*.sh.
run_setup_hooks() {
    local hook
    for hook in "$ROOT"/scripts/deps/*.sh; do
        [ -e "$hook" ] || continue
        bash "$hook"
    done
}

configure_and_build() {
    local preset="$1"
    cmake --preset "$preset" -S "$ROOT" >/dev/null
    cmake --build --preset "$preset"
}
