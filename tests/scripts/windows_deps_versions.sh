#!/usr/bin/env bash
# Usage: windows_deps_versions.sh WINDOWS_DEPS
# windows-deps takes the OpenSSL source of the machine's own libssl3; when
# only an older one can be fetched it names both and stops, unless told to
# accept it. Debian's tools and the compiler are stand-ins on PATH here;
# the build itself is not reached (or fails at once on the stand-in source).
set -euo pipefail
deps=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
echo 3.0.22-1~deb12u2
STUB
cat >"$work/bin/apt-cache" <<'STUB'
#!/bin/sh
case "$2" in
  openssl) printf 'Version: 3.0.20-1~deb12u2\nVersion: 3.0.17-1~deb12u2\nVersion: 3.0.22-1~deb12u2\n' ;;
  *) printf 'Version: 9.0.0+dfsg-3.1\n' ;;
esac
STUB
# "apt-get source package=version": the newest OpenSSL is missing unless
# QUILVO_STUB_HAS_NEWEST is set.
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
wanted=$3
echo "$wanted" >>"$QUILVO_STUB_LOG"
case "$wanted" in
  openssl=3.0.22*) [ -n "${QUILVO_STUB_HAS_NEWEST:-}" ] || exit 100 ;;
esac
mkdir -p "${wanted%%=*}-src/debian" && touch "${wanted%%=*}-src/debian/copyright" "${wanted%%=*}-src/LICENSE.txt"
STUB
cat >"$work/bin/x86_64-w64-mingw32-gcc-posix" <<'STUB'
#!/bin/sh
echo "stand-in compiler"
STUB
chmod +x "$work/bin/"*

# Runs windows-deps in a fresh cache; its standard error in $work/err.
run() {
  rm -rf "$work/cache"
  : >"$work/fetched"
  env PATH="$work/bin:$PATH" XDG_CACHE_HOME="$work/cache" QUILVO_STUB_LOG="$work/fetched" "$@" \
    "$deps" x86_64 >/dev/null 2>"$work/err" && return 0 || return $?
}
status=0
fail() { echo "FAILED: $*" >&2; sed 's/^/  | /' "$work/err" >&2; status=1; }

run env -u QUILVO_ACCEPT_OPENSSL_FALLBACK && fail "an older OpenSSL was taken silently"
grep -q 'wanted: 3.0.22-1~deb12u2 (the machine.s libssl3), taken: 3.0.20-1~deb12u2' "$work/err" ||
  fail "the versions wanted and taken are not named"
grep -q 'QUILVO_ACCEPT_OPENSSL_FALLBACK=1' "$work/err" || fail "the way to accept is not named"
[ "$(head -n 1 "$work/fetched")" = openssl=3.0.22-1~deb12u2 ] || fail "the machine's version was not tried first"
grep -q 'OpenSSL did not build' "$work/err" && fail "it went on to build"

run env QUILVO_ACCEPT_OPENSSL_FALLBACK=1 || true
grep -q 'taken: 3.0.20-1~deb12u2' "$work/err" || fail "an accepted fallback is not named"
grep -q 'OpenSSL did not build' "$work/err" || fail "an accepted fallback did not go on to build"

run env -u QUILVO_ACCEPT_OPENSSL_FALLBACK QUILVO_STUB_HAS_NEWEST=1 || true
grep -q 'wanted' "$work/err" && fail "the machine's own version reported as a fallback"
grep -q 'OpenSSL did not build' "$work/err" || fail "the machine's own version did not go on to build"
exit $status
