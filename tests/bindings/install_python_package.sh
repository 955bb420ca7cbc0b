#!/usr/bin/env bash
# Installs the Python package from a copy of its folder (pip builds in the
# tree it is given) into a fresh venv that sees Debian's pytest; no index.
# Usage: install_python_package.sh PYTHON SOURCE_DIR VENV_DIR
set -euo pipefail
python=$1 source=$2 venv=$3
rm -rf "$venv"
"$python" -m venv --without-pip --system-site-packages "$venv"
copy=$venv/source
cp -r "$source" "$copy"
"$venv/bin/python" -m pip install --quiet --no-index --no-build-isolation --no-deps \
  --disable-pip-version-check "$copy" >"$venv/pip.out" 2>&1 || { cat "$venv/pip.out" >&2; exit 1; }
"$venv/bin/python" -c 'import quilvo, sys; sys.exit(0 if "/site-packages/" in quilvo.__file__ else 1)'
test -f "$("$venv/bin/python" -c 'import quilvo, os; print(os.path.dirname(quilvo.__file__))')/py.typed"
