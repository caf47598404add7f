#!/usr/bin/env bash
# Makes a signed apt repository of Debian packages, plus the corvane-archive-keyring package that lets
# a computer trust it; the folder can be copied as it is to any static web host.
#   scripts/release/apt-repo.sh --signing-key KEY.asc --repo-url URL --out DIR [--keyring-version V]
#                               [--also-trust PUBLIC.asc]... PACKAGE.deb...
#   scripts/release/apt-repo.sh --check --signing-key KEY.asc    only checks the key
# KEY.asc is an armored OpenPGP secret key (one primary key able to sign). URL is where DIR will be
# served; it goes into the keyring package's apt source. --also-trust adds a public key to the keyring
# package, so that a repository signed by it is accepted too: the next key, while the key changes. The
# keyring package's version is the date the newest key was made (YYYY.MM.DD) unless --keyring-version
# gives one.
#
# DIR/dists/stable/{Release,InRelease,Release.gpg}, DIR/dists/stable/main/binary-<arch>/Packages(.gz),
# DIR/pool/*.deb (the keyring package among them), DIR/corvane-archive-keyring.{gpg,asc}.
set -euo pipefail

die() {
    printf 'apt-repo: %s\n' "$*" >&2
    exit 2
}

readonly suite=stable component=main keyring_name=corvane-archive-keyring
readonly keyring_path=/usr/share/keyrings/$keyring_name.gpg
readonly maintainer="Corvane desktop team <desktop@corvane.example.com>"

key=""
url=""
out=""
keyring_version=""
check=""
also_trust=()
debs=()
while (($#)); do
    case "$1" in
    --check) check=1; shift ;;
    --signing-key | --repo-url | --out | --keyring-version | --also-trust)
        (($# >= 2)) && [ -n "$2" ] || die "$1 needs a value"
        case "$1" in
        --signing-key) key="$2" ;;
        --repo-url) url="$2" ;;
        --out) out="$2" ;;
        --keyring-version) keyring_version="$2" ;;
        --also-trust) also_trust+=("$2") ;;
        esac
        shift 2
        ;;
    -*) die "unknown option $1" ;;
    *) debs+=("$1"); shift ;;
    esac
done
[ -n "$key" ] && [ -f "$key" ] && [ -r "$key" ] || die "--signing-key: give a readable armored OpenPGP secret key file"

# The key lives only in a keyring of our own for as long as this script runs.
GNUPGHOME="$(mktemp -d)"
export GNUPGHOME
work="$(mktemp -d)"
trap 'gpgconf --kill all >/dev/null 2>&1 || true; rm -rf "$GNUPGHOME" "$work"' EXIT
chmod 0700 "$GNUPGHOME"
gpg --batch --quiet --import "$key" 2>"$work/import.log" || {
    cat "$work/import.log" >&2
    die "$key could not be read as an OpenPGP key"
}
mapfile -t secret < <(gpg --batch --with-colons --list-secret-keys | awk -F: '$1 == "sec" {print $12 "|" $6}')
((${#secret[@]} == 1)) || die "$key must hold exactly one secret key (it holds ${#secret[@]})"
[[ "${secret[0]%%|*}" == *[sS]* ]] || die "$key cannot sign"
fingerprint="$(gpg --batch --with-colons --list-secret-keys | awk -F: '$1 == "fpr" {print $10; exit}')"
# Anything else in the file would end up trusted by the keyring package.
[ "$(gpg --batch --with-colons --list-keys | grep -c '^pub:')" -eq 1 ] || die "$key holds other keys beside the signing key"
if [ -n "$check" ]; then
    exit 0
fi
for public in "${also_trust[@]}"; do
    gpg --batch --quiet --import "$public" 2>"$work/import.log" || {
        cat "$work/import.log" >&2
        die "--also-trust: $public could not be read as an OpenPGP public key"
    }
done
# The keyring: the signing key and those trusted beside it (primary keys, with their subkeys).
mapfile -t trusted < <(gpg --batch --with-colons --list-keys | awk -F: '$1 == "pub" {want = 1} $1 == "fpr" && want {print $10; want = 0}')
created="$(gpg --batch --with-colons --list-keys | awk -F: '$1 == "pub" && $6 > max {max = $6} END {print max}')"

[ -n "$url" ] || die "--repo-url: give the address the repository will be served from"
[[ "$url" =~ ^(https?|file):// ]] && [[ ! "$url" =~ [[:space:]] ]] || die "--repo-url: \"$url\" is not an http(s) or file: address"
[ -n "$out" ] || die "--out: give a new or empty folder for the repository"
[ ! -e "$out" ] || [ -z "$(ls -A "$out")" ] || die "--out: $out is not empty"
((${#debs[@]})) || die "give the .deb files to publish"
for deb in "${debs[@]}"; do
    dpkg-deb -f "$deb" Package >/dev/null 2>&1 || die "$deb is not a Debian package"
done
keyring_version="${keyring_version:-$(date -u -d "@$created" +%Y.%m.%d)}"
[[ "$keyring_version" =~ ^[0-9][0-9A-Za-z.+~]*$ ]] || die "--keyring-version: \"$keyring_version\" is not a native package version"

mkdir -p "$out/pool"
out="$(realpath "$out")"

# --- The keyring package ---------------------------------------------------------------------------
root="$work/keyring"
doc="$root/usr/share/doc/$keyring_name"
mkdir -p "$root/DEBIAN" "$root/usr/share/keyrings" "$root/etc/apt/sources.list.d" "$doc" \
    "$root/usr/share/lintian/overrides"
gpg --batch --export "${trusted[@]}" >"$root$keyring_path"
cat >"$root/etc/apt/sources.list.d/corvane.sources" <<EOF
Types: deb
URIs: $url
Suites: $suite
Components: $component
Signed-By: $keyring_path
EOF
cat >"$doc/copyright" <<'EOF'
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: corvane-archive-keyring
Upstream-Contact: Corvane desktop team <desktop@corvane.example.com>

Files: *
Copyright: 2026 Corvane
License: proprietary
 All rights reserved. Provided to the company's employees for use on company computers.
EOF
printf '%s (%s) %s; urgency=medium\n\n  * The key that signs the company'"'"'s apt repository.\n\n -- %s  %s\n' \
    "$keyring_name" "$keyring_version" "$suite" "$maintainer" "$(LC_ALL=C date -u -R -d "@$created")" |
    gzip -9n >"$doc/changelog.gz"
cat >"$root/usr/share/lintian/overrides/$keyring_name" <<EOF
# Adding the company's repository to apt is what this package is for.
$keyring_name: package-installs-apt-sources [etc/apt/sources.list.d/corvane.sources]
EOF
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
echo /etc/apt/sources.list.d/corvane.sources >"$root/DEBIAN/conffiles"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
cat >"$root/DEBIAN/control" <<EOF
Package: $keyring_name
Version: $keyring_version
Architecture: all
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Section: misc
Priority: optional
Multi-Arch: foreign
Description: OpenPGP key and apt source of the company's Corvane repository
 Installs the public key that signs the company's repository of the Corvane
 desktop client as a keyring of its own, and an apt source that trusts only
 that key for that repository, so that apt can install and update the client.
EOF
keyring_deb="$work/${keyring_name}_${keyring_version}_all.deb"
dpkg-deb --build --root-owner-group "$root" "$keyring_deb" >/dev/null

# --- The repository --------------------------------------------------------------------------------
# Each package under its canonical name, so that apt-ftparchive can tell its architecture.
architectures=()
for deb in "${debs[@]}" "$keyring_deb"; do
    package="$(dpkg-deb -f "$deb" Package)"
    version="$(dpkg-deb -f "$deb" Version)"
    arch="$(dpkg-deb -f "$deb" Architecture)"
    cp "$deb" "$out/pool/${package}_${version#*:}_${arch}.deb"
    [ "$arch" = all ] || [[ " ${architectures[*]} " == *" $arch "* ]] || architectures+=("$arch")
done
((${#architectures[@]})) || architectures=("$(dpkg --print-architecture)")

cd "$out"
for arch in "${architectures[@]}"; do
    dir="dists/$suite/$component/binary-$arch"
    mkdir -p "$dir"
    apt-ftparchive --arch "$arch" packages pool >"$dir/Packages"
    gzip -9nk "$dir/Packages"
done
apt-ftparchive \
    -o APT::FTPArchive::Release::Origin=Corvane \
    -o APT::FTPArchive::Release::Label=Corvane \
    -o APT::FTPArchive::Release::Suite="$suite" \
    -o APT::FTPArchive::Release::Codename="$suite" \
    -o APT::FTPArchive::Release::Architectures="${architectures[*]}" \
    -o APT::FTPArchive::Release::Components="$component" \
    -o APT::FTPArchive::Release::Description="The company's Corvane desktop client" \
    release "dists/$suite" >"$work/Release"
mv "$work/Release" "dists/$suite/Release"
gpg --batch --yes --quiet --local-user "$fingerprint" --digest-algo SHA512 --clearsign \
    -o "dists/$suite/InRelease" "dists/$suite/Release"
gpg --batch --yes --quiet --local-user "$fingerprint" --digest-algo SHA512 --armor --detach-sign \
    -o "dists/$suite/Release.gpg" "dists/$suite/Release"
cp "$root$keyring_path" "$keyring_name.gpg"
gpg --batch --armor --export "${trusted[@]}" >"$keyring_name.asc"
# Whatever the web host does with modes, everything here is for anyone to read.
chmod -R u=rwX,go=rX "$out"
echo "$out"
