#!/usr/bin/env bash
# Turns the debug-symbols package CPack makes (NAME-dbgsym_*.ddeb) into a .deb a distribution accepts:
#   scripts/release/debug-package.sh NAME-dbgsym_VERSION_ARCH.ddeb OUT-DIR
# CPack writes its md5sums with the build folder's absolute paths and gives the package no copyright
# or changelog; like Debian's own debug packages, its documentation folder becomes a link to that of
# the package it belongs to (which it depends on, in the same version).
set -euo pipefail

die() {
    printf 'debug-package: %s\n' "$*" >&2
    exit 2
}
(($# == 2)) || die "usage: debug-package.sh PACKAGE.ddeb OUT-DIR"
ddeb="$1"
out="$2"
[ -f "$ddeb" ] || die "$ddeb is not a file"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
dpkg-deb -R "$ddeb" "$root"
package="$(dpkg-deb -f "$ddeb" Package)"
owner="${package%-dbgsym}"
[ "$owner" != "$package" ] || die "$ddeb is not a -dbgsym package"
grep -q "^Depends: $owner (= " "$root/DEBIAN/control" || die "$package does not depend on $owner in its own version"

# Debug files are data, not programs.
find "$root/usr/lib/debug" -type f -exec chmod 0644 {} +
mkdir -p "$root/usr/share/doc"
ln -s "$owner" "$root/usr/share/doc/$package"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
sed -i "s/^Installed-Size: .*/Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)/" "$root/DEBIAN/control"

name="$(basename "$ddeb" .ddeb).deb"
dpkg-deb --build --root-owner-group "$root" "$out/$name" >/dev/null
echo "$out/$name"
