#!/usr/bin/env bash
# cpack makes libquilvorestsdk1, libquilvorestsdk-dev, quilvo-tools and
# python3-quilvo; each depends on what it needs only and lintian finds no
# error (and no warning that packaging/ does not explain). Then, as root, the
# four are installed with dpkg -i, a CMake project and a pkg-config build find
# the library with no prefix given and run against the simulator, Debian's
# python3 imports quilvo with no environment and pytest finds its fixture,
# and once they are purged
# nothing of theirs is left. Changing the system, it holds a machine-wide lock
# and purges what it installed on every way out; it skips rather than touch
# packages that were installed before it.
# Usage: debian_package.sh BUILD_DIR SOURCE_DIR WITH_SIM SIM_BINARY [CFLAGS]
set -euo pipefail
build=$1 source=$2 with_sim=$3 sim=$4 cflags=${5:-}
. "$(dirname "$0")/common.sh"
skip=77
packages=(libquilvorestsdk1 libquilvorestsdk-dev quilvo-tools python3-quilvo)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

fail() { echo "$*" >&2; exit 1; }
# Without lintian the check below would find no error in its absence.
command -v lintian >/dev/null || fail "lintian is missing: scripts/setup installs it"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" > "$work/cpack.out" 2>&1 || {
  cat "$work/cpack.out" >&2
  exit 1
}
deb() {
  local package_arch=$arch
  [ "$1" != python3-quilvo ] || package_arch=all
  echo "$work/out/${1}_${version}_${package_arch}.deb"
}
for p in "${packages[@]}"; do [ -f "$(deb "$p")" ] || fail "cpack made no $(deb "$p")"; done

# Each depends on what it needs, and only on that.
depends() { dpkg-deb -f "$(deb "$1")" Depends; }
lib_depends=$(depends libquilvorestsdk1)
for needed in libc6 libssl3 libstdc++6 libtinyxml2; do
  [[ $lib_depends == *"$needed"* ]] || fail "libquilvorestsdk1 lacks $needed: $lib_depends"
done
[[ $lib_depends != *quilvo* ]] || fail "the library depends on its own tools: $lib_depends"
[ "$(depends libquilvorestsdk-dev)" = "libquilvorestsdk1 (= $version)" ] ||
  fail "libquilvorestsdk-dev depends on more than the library: $(depends libquilvorestsdk-dev)"
tools_depends=$(depends quilvo-tools)
[[ $tools_depends == *"libquilvorestsdk1 (= $version)"* ]] || fail "quilvo-tools: $tools_depends"
[[ $tools_depends != *-dev* ]] || fail "quilvo-tools needs no -dev package: $tools_depends"
[ "$(depends python3-quilvo)" = "python3:any (>= 3.9), libquilvorestsdk1 (= $version)" ] ||
  fail "python3-quilvo: $(depends python3-quilvo)"
[[ $(dpkg-deb -c "$(deb python3-quilvo)") == *" ./usr/lib/python3/dist-packages/quilvo/testing.py"* ]] ||
  fail "python3-quilvo does not put the module where Debian's python3 looks"

dpkg-deb -e "$(deb libquilvorestsdk1)" "$work/control"
grep -qx "libQuilvoRestSDK 1 libquilvorestsdk1 (>= $version)" "$work/control/shlibs" ||
  fail "no shlibs entry: $(cat "$work/control/shlibs" 2>&1)"
grep -qx "activate-noawait ldconfig" "$work/control/triggers" || fail "no ldconfig trigger"
! grep -qE '^\s*ldconfig' "$work/control/postinst" "$work/control/postrm" || fail "scripts call ldconfig"
[[ $(dpkg-deb -c "$(deb libquilvorestsdk1)") == *" ./usr/lib/$multiarch/libQuilvoRestSDK.so.1.0.0"* ]] ||
  fail "the library is not in /usr/lib/$multiarch"

# No error; every warning left is explained in the packaging files.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup installs it)"
status=0
lintian --pedantic "$(deb libquilvorestsdk1)" "$(deb libquilvorestsdk-dev)" \
  "$(deb quilvo-tools)" "$(deb python3-quilvo)" > "$work/lintian.out" 2>&1 || status=$?
# 1: it found errors (read below); above that lintian itself failed.
[ "$status" -le 1 ] || { cat "$work/lintian.out" >&2; fail "lintian did not run (status $status)"; }
! grep -q '^E: ' "$work/lintian.out" || { cat "$work/lintian.out" >&2; fail "lintian errors"; }
for tag in $(sed -n 's/^W: [^:]*: \([a-z0-9-]*\).*/\1/p' "$work/lintian.out" | sort -u); do
  grep -rqs "# lintian: $tag:" "$source/packaging" ||
    fail "lintian warning $tag is not explained in packaging/: $(grep "$tag" "$work/lintian.out")"
done

# A sanitized library is for the suite, never for the system.
[ -z "$cflags" ] || { echo "the install runs in the plain build only"; exit $skip; }
[ "$(id -u)" = 0 ] || { echo "installing the packages needs root"; exit $skip; }
exec 9> /tmp/quilvo-package-test.lock
flock -w 900 9 || fail "another package test held the lock for 15 minutes"
for p in "${packages[@]}"; do
  if dpkg-query -W -f '${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    echo "$p was installed before this test: left alone"
    exit $skip
  fi
done

installed=no
purge() {
  [ "$installed" = yes ] || return 0
  with_dpkg --purge "${packages[@]}" > "$work/purge.out" 2>&1 || cat "$work/purge.out" >&2
}
trap 'purge; rm -rf "$work"' EXIT
# dpkg refuses while apt elsewhere holds its lock: wait for it, bounded.
with_dpkg() {
  local tries=0
  until dpkg "$@" 2> "$work/dpkg.err"; do
    grep -q 'lock' "$work/dpkg.err" && [ $((tries += 1)) -lt 150 ] || { cat "$work/dpkg.err" >&2; return 1; }
    sleep 2
  done
}
installed=yes
with_dpkg -i "$(deb libquilvorestsdk1)" "$(deb libquilvorestsdk-dev)" "$(deb quilvo-tools)" \
  "$(deb python3-quilvo)" \
  > "$work/install.out" || fail "dpkg -i failed: $(cat "$work/install.out")"
for p in "${packages[@]}"; do dpkg-query -L "$p" >> "$work/files"; done
# Whole outputs before matching: grep -q leaving early would fail the pipe.
# With /lib merged into /usr/lib the loader may name either.
[[ $(ldconfig -p) == *"libQuilvoRestSDK.so.1 "*"=> "*"/lib/$multiarch/libQuilvoRestSDK.so.1"* ]] ||
  fail "ldconfig missed it"

# Hosts find the installed library with no prefix, path or search flag.
cmake -S "$source/tests/packaging/consumer" -B "$work/consumer" -DHOST_SOURCE="$source/examples/c/host_example.c" \
  > "$work/consumer.out" 2>&1 && cmake --build "$work/consumer" >> "$work/consumer.out" 2>&1 ||
  fail "the CMake consumer did not build: $(cat "$work/consumer.out")"
run_host installed-cmake "$work/consumer/host"
[ "$(pkg-config --variable=libdir quilvo-rest-sdk)" = "/usr/lib/$multiarch" ] ||
  fail "pkg-config's libdir is not normalised: $(pkg-config --variable=libdir quilvo-rest-sdk)"
[ "$(pkg-config --variable=includedir quilvo-rest-sdk)" = /usr/include ] || fail "pkg-config's includedir"
# shellcheck disable=SC2046
cc "$source/examples/c/host_example.c" $(pkg-config --cflags --libs quilvo-rest-sdk) -o "$work/host-pc"
run_host installed-pkg-config "$work/host-pc"
[[ $(ldd /usr/bin/quilvo) == *"libQuilvoRestSDK.so.1 => "*"/lib/$multiarch/libQuilvoRestSDK.so.1"* ]] ||
  fail "quilvo does not load the installed library: $(ldd /usr/bin/quilvo)"
[[ $(readelf -d /usr/bin/quilvo) != *PATH* ]] || fail "quilvo keeps a search path"
(cd "$work" && XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config /usr/bin/quilvo account --json \
  > quilvo.out 2>&1) || fail "the installed quilvo failed: $(cat "$work/quilvo.out")"
for page in quilvo quilvo-sim; do
  grep -qx "/usr/share/man/man1/$page.1.gz" "$work/files" || fail "no manual page for $page"
done

# Debian's python3, no venv, no variable: the module, the library through the
# system loader, the simulator on PATH, and the pytest plugin by its entry point.
mkdir "$work/python-host"
cat > "$work/python-host/test_host.py" <<'EOF'
def test_sms(quilvo_sandbox):
    sms = quilvo_sandbox.client.send_template_sms("13800138000", "1", ["428913", "5分钟"])
    assert [m["smsMessageSid"] for m in quilvo_sandbox.messages()] == [sms.sms_message_sid]
EOF
python_host() { (cd "$work/python-host" && env -u QUILVO_LIBRARY -u QUILVO_SIM -u PYTHONPATH /usr/bin/python3 "$@"); }
python_host -c 'import quilvo, sys; sys.exit(quilvo.__file__ != "/usr/lib/python3/dist-packages/quilvo/__init__.py")' ||
  fail "Debian's python3 does not import the installed quilvo"
python_host -m pytest -q -p no:cacheprovider test_host.py > "$work/python-host.out" 2>&1 ||
  fail "the installed Python package did not serve a host's test: $(cat "$work/python-host.out")"
! ls "$work/python-host"/QuilvoRestSDK_*.log >/dev/null 2>&1 || fail "the Python host got a log file in its folder"

with_dpkg --purge "${packages[@]}" > "$work/purge.out" || fail "purge failed: $(cat "$work/purge.out")"
installed=no
# Shared folders such as /usr/lib stay; every file and every folder of our own goes.
while read -r path; do
  if [ -e "$path" ] && { [ ! -d "$path" ] || [[ $path == *QuilvoRestSDK* ]] ||
      [[ $path == /usr/share/doc/* ]]; }; then
    fail "left behind: $path"
  fi
done < "$work/files"
for left in "/usr/lib/$multiarch/cmake/QuilvoRestSDK" /usr/share/doc/libquilvorestsdk1 \
    /usr/include/QuilvoRestSDK.h /usr/lib/python3/dist-packages/quilvo \
    "/usr/lib/python3/dist-packages/quilvo-$version.dist-info"; do
  [ ! -e "$left" ] || fail "left behind: $left"
done
[[ $(ldconfig -p) != *libQuilvoRestSDK* ]] || fail "ldconfig still lists the library"
