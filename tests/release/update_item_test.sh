#!/usr/bin/env bash
# The feed item scripts/release/update-item.sh writes for a package: well-formed on its own, with the
# fields the client reads, and a signature that verifies over the package's bytes with the public half
# of the key (and over nothing else).
#   update_item_test.sh SOURCE_DIR
set -uo pipefail
src="$1"
for tool in openssl dpkg-deb; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps/release.apt)"; exit 77; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

openssl genpkey -algorithm ed25519 -out "$work/key.pem" 2>/dev/null
openssl pkey -in "$work/key.pem" -pubout -out "$work/public.pem"
mkdir -p "$work/pkg/DEBIAN" "$work/pkg/usr/share/corvane-probe"
head -c 100000 /dev/urandom >"$work/pkg/usr/share/corvane-probe/data"
cat >"$work/pkg/DEBIAN/control" <<EOF
Package: corvane
Version: 1.2.3-45
Architecture: amd64
Maintainer: Corvane desktop team <desktop@corvane.example.com>
Description: a package to sign
 Nothing but a file.
EOF
deb="$work/corvane_1.2.3-45_amd64.deb"
dpkg-deb --build --root-owner-group "$work/pkg" "$deb" >/dev/null

item="$work/item.xml"
"$src/scripts/release/update-item.sh" --key "$work/key.pem" --download-url "https://dl.example.com/a&b/" "$deb" >"$item" ||
    { echo "FAIL: update-item.sh failed"; exit 1; }

attribute() { grep -o " $1=\"[^\"]*\"" "$item" | sed 's/^[^"]*"//; s/"$//'; }
# attribute | expected value
while IFS='|' read -r name expected; do
    [ "$(attribute "$name")" = "$expected" ] || fail "$name is \"$(attribute "$name")\", not \"$expected\""
done <<EOF
url|https://dl.example.com/a&amp;b/corvane_1.2.3-45_amd64.deb
sparkle:version|45
sparkle:shortVersionString|1.2.3
length|$(stat -c %s "$deb")
type|application/vnd.debian.binary-package
sparkle:os|linux
EOF
grep -qx "  <title>Corvane 1.2.3</title>" "$item" || fail "the title is not \"Corvane 1.2.3\": $(cat "$item")"
pub_date="$(sed -n 's|.*<pubDate>\(.*\)</pubDate>.*|\1|p' "$item")"
[[ "$pub_date" =~ ^(Mon|Tue|Wed|Thu|Fri|Sat|Sun),\ [0-9]{2}\ [A-Z][a-z]{2}\ [0-9]{4}\ [0-9]{2}:[0-9]{2}:[0-9]{2}\ \+0000$ ]] ||
    fail "pubDate \"$pub_date\" is not an RFC 2822 date in UTC"
grep -q '^<item xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">$' "$item" ||
    fail "the item does not declare the namespace of its attributes"
if command -v python3 >/dev/null; then
    python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$item" 2>/dev/null ||
        fail "the item is not well-formed XML: $(cat "$item")"
fi

attribute sparkle:edSignature | base64 -d >"$work/signature" 2>/dev/null
[ "$(stat -c %s "$work/signature")" -eq 64 ] || fail "the signature is not 64 bytes"
openssl pkeyutl -verify -pubin -inkey "$work/public.pem" -rawin -in "$deb" -sigfile "$work/signature" >/dev/null 2>&1 ||
    fail "the signature does not verify over the package"
cp "$deb" "$work/changed.deb"
printf 'x' | dd of="$work/changed.deb" bs=1 seek=5000 conv=notrunc status=none
! openssl pkeyutl -verify -pubin -inkey "$work/public.pem" -rawin -in "$work/changed.deb" -sigfile "$work/signature" >/dev/null 2>&1 ||
    fail "the signature verifies over a changed package"

# A version without a build number cannot make an item.
sed -i 's/^Version: .*/Version: 1.2.3/' "$work/pkg/DEBIAN/control"
dpkg-deb --build --root-owner-group "$work/pkg" "$work/nobuild.deb" >/dev/null
out="$("$src/scripts/release/update-item.sh" --key "$work/key.pem" --download-url https://dl.example.com "$work/nobuild.deb" 2>&1)"
[ $? -eq 2 ] && [[ "$out" == *"is not <version>-<build number>"* ]] || fail "a package without a build number got an item: $out"

((failures == 0)) && echo "the item carries the package's fields and a signature over exactly its bytes"
((failures == 0))
