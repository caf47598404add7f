#!/usr/bin/env bash
# The signed apt repository of scripts/release/apt-repo.sh, made from a tiny package with a key made
# here, is accepted by apt with nothing but the files of its own keyring package: apt-get update reads
# it, and the package comes down unchanged. The same repository signed by another key, or not signed,
# is refused, unless its keyring package carries that key too (the next key, while the key changes).
# Only file: addresses; apt keeps its lists and cache in the test's folder.
#   apt_repository_test.sh SOURCE_DIR
set -uo pipefail
src="$1"
for tool in gpg apt-get apt-ftparchive dpkg-deb; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps/release.apt)"; exit 77; }
done

work="$(mktemp -d)"
export GNUPGHOME="$work/gnupg"
trap 'gpgconf --kill all >/dev/null 2>&1; rm -rf "$work"' EXIT
# apt reads file: repositories as its own unprivileged user.
chmod 0755 "$work"
mkdir -m 0700 "$GNUPGHOME"
export LC_ALL=C

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The repository's key, and one an attacker might sign with.
gpg --batch --quiet --passphrase '' --quick-gen-key "Corvane archive <archive@corvane.example.com>" ed25519 sign never 2>/dev/null
gpg --batch --quiet --passphrase '' --quick-gen-key "Someone else <else@example.com>" ed25519 sign never 2>/dev/null
fpr() { gpg --batch --with-colons --list-secret-keys "$1" 2>/dev/null | awk -F: '$1 == "fpr" {print $10; exit}'; }
archive="$(fpr archive@corvane.example.com)"
other="$(fpr else@example.com)"
gpg --batch --armor --export-secret-keys "$archive" >"$work/archive.asc"
gpg --batch --armor --export "$archive" >"$work/archive-public.asc"
gpg --batch --armor --export "$other" >"$work/other-public.asc"

arch="$(dpkg --print-architecture)"
mkdir -p "$work/probe/DEBIAN" "$work/probe/usr/share/corvane-probe"
echo "probe $RANDOM" >"$work/probe/usr/share/corvane-probe/data"
cat >"$work/probe/DEBIAN/control" <<EOF
Package: corvane-probe
Version: 1.0.0-7
Architecture: $arch
Maintainer: Corvane desktop team <desktop@corvane.example.com>
Description: a package to fetch
 Nothing but a file.
EOF
dpkg-deb --build --root-owner-group "$work/probe" "$work/probe.deb" >/dev/null

# Where the repository would be served; apt is pointed at each copy below instead.
url="file://$work/served"
repo_tool="$src/scripts/release/apt-repo.sh"
# A public key alone, or a folder with something in it, is refused before anything is made.
out="$("$repo_tool" --signing-key "$work/archive-public.asc" --repo-url "$url" --out "$work/refused" "$work/probe.deb" 2>&1)"
[ $? -eq 2 ] && [[ "$out" == *"exactly one secret key"* ]] || fail "a public key was taken as the signing key: $out"
mkdir -p "$work/full" && touch "$work/full/index.html"
out="$("$repo_tool" --signing-key "$work/archive.asc" --repo-url "$url" --out "$work/full" "$work/probe.deb" 2>&1)"
[ $? -eq 2 ] && [[ "$out" == *"is not empty"* ]] || fail "a folder with files was written into: $out"

# make_repository NAME [OPTIONS]: $work/NAME/repo, and its keyring package's files in $work/NAME/keyring.
make_repository() {
    local name="$1"
    shift
    "$repo_tool" --signing-key "$work/archive.asc" --repo-url "$url" --out "$work/$name/repo" "$@" "$work/probe.deb" >/dev/null ||
        { echo "FAIL: apt-repo.sh could not make the repository $name"; exit 1; }
    keyring_deb="$(ls "$work/$name"/repo/pool/corvane-archive-keyring_*_all.deb)"
    [ -f "$keyring_deb" ] || { echo "FAIL: no keyring package in the pool of $name"; exit 1; }
    dpkg-deb -x "$keyring_deb" "$work/$name/keyring"
}
make_repository rotating --also-trust "$work/other-public.asc"
make_repository one-key

# The keyring package: the key as a binary keyring, and an apt source that trusts only it.
keyring="$work/one-key/keyring"
sources="$keyring/etc/apt/sources.list.d/corvane.sources"
expected_sources="Types: deb
URIs: $url
Suites: stable
Components: main
Signed-By: /usr/share/keyrings/corvane-archive-keyring.gpg"
[ "$(cat "$sources" 2>/dev/null)" = "$expected_sources" ] || fail "the apt source is not as expected: $(cat "$sources")"
file "$keyring/usr/share/keyrings/corvane-archive-keyring.gpg" | grep -q "OpenPGP Public Key" ||
    fail "the keyring is not a binary OpenPGP public keyring"
gpg --batch --no-default-keyring --keyring "$keyring/usr/share/keyrings/corvane-archive-keyring.gpg" \
    --with-colons --list-keys 2>/dev/null | grep -q "^fpr:*$archive:" || fail "the keyring does not hold the repository's key"
for fingerprint in "$archive" "$other"; do
    gpg --batch --no-default-keyring --keyring "$work/rotating/keyring/usr/share/keyrings/corvane-archive-keyring.gpg" \
        --with-colons --list-keys 2>/dev/null | grep -q "^fpr:*$fingerprint:" ||
        fail "the keyring made with --also-trust lacks $fingerprint"
done
dpkg-deb --ctrl-tarfile "$keyring_deb" | tar -xO ./conffiles 2>/dev/null | grep -qx /etc/apt/sources.list.d/corvane.sources ||
    fail "the apt source is not a conffile"
if command -v lintian >/dev/null; then
    out="$(lintian --tag-display-limit 0 --fail-on error,warning "$keyring_deb" 2>&1 | grep -v 'running with root')"
    [ -z "$out" ] || fail "lintian finds fault with the keyring package: $out"
fi

# apt with only the keyring package's files: its source, Signed-By pointing at its extracted keyring.
# update_with REPOSITORY STATE-DIR: apt-get update's output and status.
apt_options() {
    local state="$1"
    printf '%s\n' -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$state/sources" \
        -o "Dir::Etc::Trusted=/dev/null" -o "Dir::Etc::TrustedParts=$state/trusted" \
        -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache" -o "Dir::State::status=/dev/null" \
        -o "Debug::NoLocking=1" -o "APT::Architecture=$arch"
}
prepare_state() {
    local repository="$1" state="$2" keyring="$3"
    mkdir -p "$state/sources" "$state/trusted" "$state/lists/partial" "$state/cache/archives/partial" "$state/download"
    sed -e "s|^URIs: .*|URIs: file://$repository|" \
        -e "s|^Signed-By: .*|Signed-By: $keyring/usr/share/keyrings/corvane-archive-keyring.gpg|" \
        "$keyring/etc/apt/sources.list.d/corvane.sources" >"$state/sources/corvane.sources"
    chmod -R a+rX "$state"
}

# check_case NAME REPOSITORY CHANGE EXPECTATION: a copy of the repository, changed by CHANGE (a function
# taking its dists/stable folder), then apt-get update with that repository's keyring package;
# EXPECTATION is "accepted" or the words apt's refusal has.
resign_other() {
    rm -f "$1/InRelease" "$1/Release.gpg"
    gpg --batch --quiet --local-user "$other" --clearsign -o "$1/InRelease" "$1/Release"
    gpg --batch --quiet --local-user "$other" --armor --detach-sign -o "$1/Release.gpg" "$1/Release"
}
unsigned() { rm -f "$1/InRelease" "$1/Release.gpg"; }
detached_only() { rm -f "$1/InRelease"; }
as_made() { :; }
# Packages changed after signing: the signed Release no longer matches it.
packages_changed() {
    printf '\n' >>"$1/main/binary-$arch/Packages"
    gzip -9nkf "$1/main/binary-$arch/Packages"
}
short_other="${other: -16}"

check_case() {
    local name="$1" repository="$2" change="$3" expectation="$4"
    local copy="$work/cases/$name/repo" state="$work/cases/$name/state" out status
    mkdir -p "$(dirname "$copy")"
    cp -a "$work/$repository/repo" "$copy"
    "$change" "$copy/dists/stable"
    prepare_state "$copy" "$state" "$work/$repository/keyring"
    mapfile -t options < <(apt_options "$state")
    out="$(apt-get "${options[@]}" update 2>&1)"
    status=$?
    local policy
    policy="$(apt-cache "${options[@]}" policy corvane-probe corvane-archive-keyring 2>&1)"
    if [ "$expectation" = accepted ]; then
        if [ $status -ne 0 ] || grep -qE '^(W|E):' <<<"$out"; then
            fail "$name: apt-get update did not accept the repository (exit $status): $out"
            return
        fi
        local keyring_version
        keyring_version="$(dpkg-deb -f "$work/$repository"/repo/pool/corvane-archive-keyring_*_all.deb Version)"
        grep -q "Candidate: 1.0.0-7" <<<"$policy" && grep -q "Candidate: $keyring_version" <<<"$policy" ||
            fail "$name: apt does not offer both packages: $policy"
        out="$(cd "$state/download" && apt-get "${options[@]}" download corvane-probe 2>&1)"
        cmp -s "$state/download/corvane-probe_1.0.0-7_${arch}.deb" "$work/probe.deb" ||
            fail "$name: apt-get download did not bring the package unchanged: $out"
    else
        [ $status -ne 0 ] || fail "$name: apt-get update accepted the repository: $out"
        grep -qF -- "$expectation" <<<"$out" || fail "$name: apt's refusal does not say \"$expectation\": $out"
        ! grep -q "Candidate: 1.0.0-7" <<<"$policy" || fail "$name: apt offers the package anyway: $policy"
    fi
}

check_case as-made one-key as_made accepted
check_case release-gpg-only one-key detached_only accepted
check_case signed-by-another-key one-key resign_other "NO_PUBKEY $short_other"
check_case not-signed one-key unsigned "is not signed"
check_case packages-changed one-key packages_changed "Hash Sum mismatch"
check_case next-key-trusted rotating resign_other accepted
check_case next-key-trusted-as-made rotating as_made accepted

((failures == 0)) && echo "apt accepted the repository as made and refused every changed one"
((failures == 0))
