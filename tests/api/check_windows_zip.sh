#!/usr/bin/env bash
# Usage: check_windows_zip.sh ZIP EXPECTED_EXPORTS win32|win64
# The Windows zip holds the DLL (no symbols, a stack protector, a version
# resource with a copyright line and the versions of what it contains), both
# import libraries naming every export (with cdecl's leading underscore on
# win32), the header, the docs, the C host example, the licence and the
# third-party notices with their licence texts.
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
            examples/host_example.c examples/host_example.exe README.md LICENSE \
            THIRD-PARTY-NOTICES.txt; do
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
dll=$root/bin/QuilvoRestSDK.dll
resources=$(strings -e l "$dll")
for value in ProductName QuilvoRestSDK FileVersion LegalCopyright; do
  grep -qx "$value" <<<"$resources" || { echo "version resource lacks $value" >&2; status=1; }
done
for pattern in '^Copyright \(c\) [0-9]{4} ' '^Contains OpenSSL [0-9][^,]*, tinyxml2 [0-9]'; do
  grep -Eq "$pattern" <<<"$resources" || { echo "version resource lacks /$pattern/" >&2; status=1; }
done
[ -z "$(llvm-nm "$dll" 2>/dev/null)" ] || { echo "the DLL keeps its symbols" >&2; status=1; }
# The run time's own message, there only when the protector is linked in.
grep -q 'stack smashing detected' <<<"$(strings -a "$dll")" ||
  { echo "the DLL has no stack protector" >&2; status=1; }
notices=$root/THIRD-PARTY-NOTICES.txt
for text in '==== OpenSSL [0-9]' 'Apache License' 'Version 2.0, January 2004' '==== tinyxml2 [0-9]' \
            "This software is provided 'as-is'"; do
  grep -q -- "$text" "$notices" 2>/dev/null || { echo "the notices lack: $text" >&2; status=1; }
done
exit $status
