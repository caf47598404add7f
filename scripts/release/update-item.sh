#!/usr/bin/env bash
# Signs a Debian package for the client's updater and writes its feed item to standard output.
#   scripts/release/update-item.sh --key KEY.pem --download-url URL PACKAGE.deb > PACKAGE.xml
# KEY.pem is an Ed25519 private key (openssl genpkey -algorithm ed25519); it is read from that file only.
# The item's enclosure is URL/<package file name>; its version is the build number, the part of the
# package version after the last "-".
set -euo pipefail

die() {
    printf 'update-item: %s\n' "$*" >&2
    exit 2
}

key=""
url=""
deb=""
while (($#)); do
    case "$1" in
    --key) key="${2:-}"; shift 2 || die "--key needs a file" ;;
    --download-url) url="${2:-}"; shift 2 || die "--download-url needs an address" ;;
    -*) die "unknown option $1" ;;
    *) [ -z "$deb" ] || die "one package at a time"; deb="$1"; shift ;;
    esac
done
[ -n "$key" ] && [ -f "$key" ] || die "--key: give the Ed25519 private key file"
[ -n "$url" ] || die "--download-url: give the address the package is served from"
[ -n "$deb" ] && [ -f "$deb" ] || die "give the .deb file to sign"

version="$(dpkg-deb -f "$deb" Version)"
[[ "$version" =~ ^([0-9][0-9A-Za-z.+~]*)-([0-9]+)$ ]] ||
    die "$deb: version \"$version\" is not <version>-<build number>"
short="${BASH_REMATCH[1]}"
build="${BASH_REMATCH[2]}"
name="$(basename "$deb")"
length="$(stat -c %s "$deb")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
openssl pkeyutl -sign -rawin -inkey "$key" -in "$deb" -out "$work/signature" ||
    die "openssl could not sign with $key"
[ "$(stat -c %s "$work/signature")" -eq 64 ] || die "$key did not make an Ed25519 signature"
# What the clients will do: check the signature with the public half before anyone else relies on it.
openssl pkey -in "$key" -pubout -out "$work/public.pem"
openssl pkeyutl -verify -pubin -inkey "$work/public.pem" -rawin -in "$deb" -sigfile "$work/signature" >/dev/null ||
    die "the signature just made does not verify"
signature="$(base64 -w0 "$work/signature")"

xml() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g' -e "s/'/\&apos;/g" <<<"$1"; }
# The namespace is declared on the item too, so the file is well-formed XML on its own; inside the
# feed, which declares it already, the repetition is harmless.
cat <<EOF
<item xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <title>Corvane $(xml "$short")</title>
  <pubDate>$(LC_ALL=C date -u -R)</pubDate>
  <enclosure url="$(xml "${url%/}/$name")" sparkle:version="$build" sparkle:shortVersionString="$(xml "$short")" length="$length" type="application/vnd.debian.binary-package" sparkle:edSignature="$signature" sparkle:os="linux"/>
</item>
EOF
