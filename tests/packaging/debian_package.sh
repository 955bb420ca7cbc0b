#!/usr/bin/env bash
# cpack makes a Debian package with its run-time dependencies; unpacked into
# a scratch root, its library serves the C host and its quilvo runs.
# Usage: debian_package.sh BUILD_DIR SOURCE_DIR WITH_SIM SIM_BINARY [CFLAGS]
set -euo pipefail
build=$1 source=$2 with_sim=$3 sim=$4 cflags=${5:-}
. "$(dirname "$0")/common.sh"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" > "$work/cpack.out" || {
  cat "$work/cpack.out" >&2
  exit 1
}
deb=$(ls "$work"/out/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libssl3 libstdc++6; do
  [[ $depends == *"$needed"* ]] || { echo "Depends lacks $needed: $depends" >&2; exit 1; }
done

root=$work/root
dpkg -x "$deb" "$root"
check_soname "$root/usr/lib" "$root/usr/include"
# shellcheck disable=SC2086
cc $cflags -I"$root/usr/include" "$source/examples/c/host_example.c" -L"$root/usr/lib" \
  -lQuilvoRestSDK -o "$work/host-deb"
run_host debian-root "$work/host-deb" LD_LIBRARY_PATH="$root/usr/lib"

# The packaged quilvo finds the packaged library beside it.
# Read ldd whole first: grep -q leaving early would fail the pipeline.
libraries=$(ldd "$root/usr/bin/quilvo")
grep -q "libQuilvoRestSDK.so.* => $root/usr/bin/../lib/" <<<"$libraries" || {
  echo "quilvo does not load the library of its own tree:" >&2
  echo "$libraries" >&2
  exit 1
}
(cd "$work" && "$root/usr/bin/quilvo" account --json > quilvo.out 2>&1) || {
  cat "$work/quilvo.out" >&2
  exit 1
}
