#!/usr/bin/env bash
# Usage: check_dll_tables.sh OBJDUMP DLL EXPECTED_EXPORTS
# Reads the DLL's export table and import table: it exports exactly the
# public functions, by their undecorated names, and imports from nothing
# but system DLLs (the run time is linked in statically).
set -euo pipefail
objdump=$1
dll=$2
expected=$3
allowed='^(KERNEL32|WS2_32|CRYPT32|ADVAPI32|USER32|msvcrt)\.dll$'

headers=$("$objdump" -p "$dll")
exports=$(printf '%s\n' "$headers" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)
imports=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
status=0

if ! diff <(sort "$expected") <(printf '%s\n' "$exports"); then
  echo "exported names differ from $expected (< expected, > actual)" >&2
  status=1
fi
if printf '%s\n' "$exports" | grep -q '[@?]'; then
  echo "decorated export names" >&2
  status=1
fi
[ -n "$imports" ] || { echo "no import table read from $dll" >&2; status=1; }
while read -r name; do
  [ -z "$name" ] && continue
  if ! [[ $name =~ $allowed ]]; then
    echo "imports $name, which is not a system DLL" >&2
    status=1
  fi
done <<<"$imports"
exit $status
