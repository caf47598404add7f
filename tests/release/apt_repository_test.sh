#!/usr/bin/env bash
# The signed apt repository of scripts/release/apt-repo.sh, made from a tiny package with a key made
# here, is accepted by apt with nothing but the files of its own keyring package: apt-get update reads
# it, and the package comes down unchanged. The same repository signed by another key, or not signed,
# is refused. Only file: addresses; apt keeps its lists and cache in the test's folder.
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

repo="$work/repo"
url="file://$repo"
repo_tool="$src/scripts/release/apt-repo.sh"
# A public key alone, or a folder with something in it, is refused before anything is made.
out="$("$repo_tool" --signing-key "$work/archive-public.asc" --repo-url "$url" --out "$repo" "$work/probe.deb" 2>&1)"
[ $? -eq 2 ] && [[ "$out" == *"exactly one secret key"* ]] || fail "a public key was taken as the signing key: $out"
mkdir -p "$work/full" && touch "$work/full/index.html"
out="$("$repo_tool" --signing-key "$work/archive.asc" --repo-url "$url" --out "$work/full" "$work/probe.deb" 2>&1)"
[ $? -eq 2 ] && [[ "$out" == *"is not empty"* ]] || fail "a folder with files was written into: $out"

"$repo_tool" --signing-key "$work/archive.asc" --repo-url "$url" --out "$repo" "$work/probe.deb" >/dev/null ||
    { echo "FAIL: apt-repo.sh could not make the repository"; exit 1; }
keyring_deb="$(ls "$repo"/pool/corvane-archive-keyring_*_all.deb)"
[ -f "$keyring_deb" ] || { echo "FAIL: no keyring package in the repository's pool"; exit 1; }

# The keyring package: the key as a binary keyring, and an apt source that trusts only it.
keyring="$work/keyring"
dpkg-deb -x "$keyring_deb" "$keyring"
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
    local repository="$1" state="$2"
    mkdir -p "$state/sources" "$state/trusted" "$state/lists/partial" "$state/cache/archives/partial" "$state/download"
    sed -e "s|^URIs: .*|URIs: file://$repository|" \
        -e "s|^Signed-By: .*|Signed-By: $keyring/usr/share/keyrings/corvane-archive-keyring.gpg|" \
        "$sources" >"$state/sources/corvane.sources"
    chmod -R a+rX "$state"
}

# case NAME CHANGE EXPECTATION: a copy of the repository, changed by CHANGE (a function taking its
# dists/stable folder), then apt-get update; EXPECTATION is "accepted" or the words apt's refusal has.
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
    local name="$1" change="$2" expectation="$3"
    local copy="$work/cases/$name/repo" state="$work/cases/$name/state" out status
    mkdir -p "$(dirname "$copy")"
    cp -a "$repo" "$copy"
    "$change" "$copy/dists/stable"
    prepare_state "$copy" "$state"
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
        grep -q "Candidate: 1.0.0-7" <<<"$policy" && grep -q "Candidate: $(dpkg-deb -f "$keyring_deb" Version)" <<<"$policy" ||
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

check_case as-made as_made accepted
check_case release-gpg-only detached_only accepted
check_case signed-by-another-key resign_other "NO_PUBKEY $short_other"
check_case not-signed unsigned "is not signed"
check_case packages-changed packages_changed "Hash Sum mismatch"

((failures == 0)) && echo "apt accepted the repository as made and refused every changed one"
((failures == 0))
