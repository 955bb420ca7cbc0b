#!/usr/bin/env bash
# Usage: check_windows_zip.sh ZIP EXPECTED_EXPORTS win32|win64
# The Windows zip holds the DLL with its version resource, both import
# libraries naming every export (with cdecl's leading underscore on win32),
# the header, the docs and the C host example.
set -euo pipefail
zip=$1
expected=$2
bits=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && unzip -q "$zip")
root=$(find "$work" -mindepth 1 -maxdepth 1 -type d)
status=0
for file in bin/QuilvoRestSDK.dll lib/QuilvoRestSDK.lib lib/libQuilvoRestSDK.dll.a \
            lib/QuilvoRestSDK.def include/QuilvoRestSDK.h include/quilvo.hpp \
            bindings/csharp/Quilvo.cs docs/errors.md docs/windows.md docs/api/init.md \
            examples/host_example.c examples/host_example.exe README.md; do
  [ -s "$root/$file" ] || { echo "missing: $file" >&2; status=1; }
done
prefix=
[ "$bits" = win32 ] && prefix=_
for lib in QuilvoRestSDK.lib libQuilvoRestSDK.dll.a; do
  symbols=$(llvm-nm "$root/lib/$lib" 2>/dev/null | awk '$2 == "T" || $2 == "I" {print $3}')
  while read -r name; do
    [ -z "$name" ] && continue
    grep -qx "__imp_$prefix$name" <<<"$symbols" || { echo "$lib lacks $prefix$name" >&2; status=1; }
  done <"$expected"
done
resources=$(strings -e l "$root/bin/QuilvoRestSDK.dll")
for value in ProductName QuilvoRestSDK FileVersion; do
  grep -qx "$value" <<<"$resources" || { echo "version resource lacks $value" >&2; status=1; }
done
exit $status
