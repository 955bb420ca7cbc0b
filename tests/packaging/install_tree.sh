#!/usr/bin/env bash
# The install tree serves hosts: a CMake project through find_package and a
# C file through pkg-config, each then run against the simulator.
# Usage: install_tree.sh BUILD_DIR SOURCE_DIR WITH_SIM SIM_BINARY [CFLAGS]
set -euo pipefail
build=$1 source=$2 with_sim=$3 sim=$4 cflags=${5:-}
. "$(dirname "$0")/common.sh"
prefix=$work/prefix
host_source=$source/examples/c/host_example.c

cmake --install "$build" --prefix "$prefix" > "$work/install.out"
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
for file in bin/quilvo bin/quilvo-sim include/QuilvoRestSDK.h share/man/man1/quilvo.1.gz \
    "$libdir/cmake/QuilvoRestSDK/QuilvoRestSDKConfig.cmake" "$libdir/pkgconfig/quilvo-rest-sdk.pc"; do
  [ -e "$prefix/$file" ] || { echo "the install tree lacks $file" >&2; exit 1; }
done
check_soname "$prefix/$libdir" "$prefix/include"

cmake -S "$source/tests/packaging/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DHOST_SOURCE="$host_source" -DCMAKE_C_FLAGS="$cflags" > "$work/consumer.out"
cmake --build "$work/consumer" >> "$work/consumer.out"
run_host find-package "$work/consumer/host"

export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
# The file names the prefix it was installed under, plainly.
[ "$(pkg-config --variable=includedir quilvo-rest-sdk)" = "$prefix/include" ] || {
  echo "pkg-config's includedir: $(pkg-config --variable=includedir quilvo-rest-sdk)" >&2
  exit 1
}
# shellcheck disable=SC2046,SC2086
cc $cflags "$host_source" $(pkg-config --cflags --libs quilvo-rest-sdk) -o "$work/host-pc"
run_host pkg-config "$work/host-pc" LD_LIBRARY_PATH="$prefix/$libdir"
