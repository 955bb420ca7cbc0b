#!/usr/bin/env bash
# Compares the library's defined dynamic symbols with the expected list.
set -euo pipefail
library=$1
expected=$2
actual=$(nm -D --defined-only "$library" | awk '{print $3}' | sort)
if ! diff <(sort "$expected") <(printf '%s\n' "$actual"); then
  echo "exported symbols differ from $expected (< expected, > actual)" >&2
  exit 1
fi
