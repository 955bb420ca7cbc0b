#!/usr/bin/env bash
# The README's install line, run as written in a plain venv (no system site
# packages, so no wheel or setuptools beyond the venv's own) with no index;
# the installed package states the repository's licence.
# Usage: readme_install_line.sh PYTHON REPOSITORY WORK_DIR
set -euo pipefail
python=$1 repository=$2 work=$3
line=$(sed -n 's/.*# \(pip install [^`]*[^ ]\) *$/\1/p' "$repository/README.md" | head -n 1)
[ -n "$line" ] || { echo "no pip install line in README.md" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
"$python" -m venv "$work/venv"
cp -r "$repository/python" "$work/python"
(cd "$work" && PATH="$work/venv/bin:$PATH" PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 \
  $line) >"$work/pip.out" 2>&1 || { echo "failed: $line" >&2; cat "$work/pip.out" >&2; exit 1; }
"$work/venv/bin/python" - <<'PYTHON'
import importlib.metadata
import os
import quilvo
licence = importlib.metadata.metadata("quilvo")["License"]
assert licence == "MIT", licence
assert "/site-packages/" in quilvo.__file__, quilvo.__file__
assert os.path.exists(os.path.join(os.path.dirname(quilvo.__file__), "py.typed"))
PYTHON
