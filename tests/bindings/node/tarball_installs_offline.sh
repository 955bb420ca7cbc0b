#!/usr/bin/env bash
# The packed tarball installs into an empty project with no network (only
# the npm cache the package's own install filled), and the installed
# package loads the library and answers.
# Usage: tarball_installs_offline.sh TARBALL LIBRARY
set -euo pipefail
tarball=$1 library=$2
cache=${QUILVO_NPM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quilvo-npm}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf '{ "name": "host", "version": "0.0.0", "private": true }\n' > package.json
npm install --offline --no-audit --no-fund --loglevel=error --cache "$cache" "$tarball" \
  > install.out 2>&1 || { cat install.out >&2; exit 1; }
test -f node_modules/quilvo/index.d.ts
[ ! -e node_modules/quilvo/test ] || { echo "the tarball carries the tests" >&2; exit 1; }
QUILVO_LIBRARY=$library node -e '
const quilvo = require("quilvo");
const version = quilvo.libraryVersion();
if (!/^\d+\.\d+\.\d+$/.test(version)) throw new Error("libraryVersion: " + version);
if (quilvo.errorText(172001).length === 0) throw new Error("no errorText");
console.log("installed quilvo over library " + version);'
