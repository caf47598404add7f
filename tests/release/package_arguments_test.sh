#!/usr/bin/env bash
# scripts/package refuses, before anything is installed or built, a release without an update key, with
# the development keys of tests/update_keys, or with arguments it cannot use. Every case runs with
# --check-arguments, which stops an accepted case there too: no case can start a build.
#   package_arguments_test.sh SOURCE_DIR
set -uo pipefail
src="$1"
command -v openssl >/dev/null || { echo "SKIP: openssl is not installed (scripts/deps/release.apt)"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
openssl genpkey -algorithm ed25519 -out "$work/company.pem" 2>/dev/null
openssl genpkey -algorithm ed25519 -out "$work/next.pem" 2>/dev/null
openssl genpkey -algorithm ed25519 -out "$work/third.pem" 2>/dev/null
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/p256.pem" 2>/dev/null
echo "not a key" >"$work/garbage.pem"
pub() { openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64 -w0; }
company="$(pub "$work/company.pem")"
next="$(pub "$work/next.pem")"
keys="$src/tests/update_keys"
feed=(--feed-url https://updates.corvane.example.com/linux/feed.xml)

cases=0
failures=0
# expect EXIT-CODE TEXT-IN-OUTPUT ARGUMENTS...
expect() {
    local code="$1" text="$2" output status
    shift 2
    cases=$((cases + 1))
    output="$(timeout 60 "$src/scripts/package" --check-arguments "$@" 2>&1)"
    status=$?
    if [ "$status" != "$code" ] || [[ "$output" != *"$text"* ]] || [[ "$output" == *"==> "[BI]* ]]; then
        echo "FAIL: scripts/package $*"
        echo "  expected exit $code and \"$text\", nothing installed or built; got exit $status:"
        printf '%s\n' "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}

# No key at all.
expect 2 "no update signing key"
expect 2 "no update signing key" --config "$src/app/assets/config/development.json"
# The development keys, as the signing key or among the keys built in.
for name in test next other; do
    expect 2 "development key (tests/update_keys/$name.pub.b64)" --sign-update "$keys/$name.pem" "${feed[@]}"
    expect 2 "development key (tests/update_keys/$name.pub.b64)" --update-keys "$(cat "$keys/$name.pub.b64")"
done
expect 2 "development key (tests/update_keys/next.pub.b64)" --update-keys "$company,$(cat "$keys/next.pub.b64")"
expect 2 "development key (tests/update_keys/test.pub.b64)" \
    --sign-update "$work/company.pem" "${feed[@]}" --update-keys "$company;$(cat "$keys/test.pub.b64")"
# Keys that are not one or two Ed25519 public keys.
expect 2 "not the base64 of a 32-byte" --update-keys "${company%=}"
expect 2 "not the base64 of a 32-byte" --update-keys "$(head -c 31 /dev/urandom | base64 -w0)"
expect 2 "not the base64 of a 32-byte" --update-keys "$(head -c 33 /dev/urandom | base64 -w0)"
expect 2 "give one key, or two" --update-keys "$company,$next,$(pub "$work/third.pem")"
expect 2 "give one key, or two" --update-keys "$company,$next,$company"
expect 2 "the same key twice" --update-keys "$company,$company"
expect 2 "not an Ed25519 private key" --sign-update "$work/p256.pem" "${feed[@]}"
expect 2 "not a private key openssl can read" --sign-update "$work/garbage.pem" "${feed[@]}"
expect 2 "is not a readable file" --sign-update "$work/missing.pem" "${feed[@]}"
# Options that need each other, and addresses that cannot be used.
expect 2 "--sign-update needs --feed-url" --sign-update "$work/company.pem"
expect 2 "--feed-url needs --sign-update" --update-keys "$company" "${feed[@]}"
expect 2 "not an http(s) address of a feed file" --sign-update "$work/company.pem" --feed-url https://updates.example.com
expect 2 "not an http(s) address of a feed file" --sign-update "$work/company.pem" --feed-url "ftp://example.com/feed.xml"
expect 2 "--apt-signing-key needs --repo-url" --update-keys "$company" --apt-signing-key "$work/company.pem"
expect 2 "--repo-url needs --apt-signing-key" --update-keys "$company" --repo-url https://apt.example.com/
expect 2 "inside the source tree" --update-keys "$company" --apt-signing-key "$keys/test.pem" --repo-url https://apt.example.com/
expect 2 "--apt-also-trust needs --apt-signing-key" --update-keys "$company" --apt-also-trust "$work/company.pem"
expect 2 "not a whole number" --update-keys "$company" --build-number 7a
expect 2 "--build-number needs a value" --update-keys "$company" --build-number
expect 2 "usage: scripts/package" --update-keys "$company" --sign
# What a release gives is accepted, and the keys built in are the ones it names.
expect 0 "built-in update keys: $company" --sign-update "$work/company.pem" "${feed[@]}"
expect 0 "built-in update keys: $company $next" \
    --sign-update "$work/company.pem" "${feed[@]}" --update-keys " $company, $next" --build-number 42
expect 0 "built-in update keys: $next" --update-keys "$next"

echo "$((cases - failures)) of $cases cases as expected"
((failures == 0))
