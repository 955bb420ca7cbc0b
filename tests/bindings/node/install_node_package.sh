#!/usr/bin/env bash
# Copies the Node package into the build folder and installs its
# dependencies there from the npm cache, fetching only what the cache lacks
# (the first run); then packs it, as `npm pack` would for a release.
# Usage: install_node_package.sh SOURCE_DIR DEST_DIR TARBALL
set -euo pipefail
source=$1 dest=$2 tarball=$3
cache=${QUILVO_NPM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quilvo-npm}
rm -rf "$dest"
mkdir -p "$dest"
cp -r "$source/." "$dest/"
rm -rf "$dest/node_modules" "$dest"/*.tgz
cd "$dest"
npm_quiet=(--no-audit --no-fund --no-package-lock --loglevel=error --cache "$cache")
npm install --prefer-offline "${npm_quiet[@]}" >npm-install.out 2>&1 || { cat npm-install.out >&2; exit 1; }
npm pack --pack-destination "$dest" "${npm_quiet[@]}" >npm-pack.out 2>&1 || { cat npm-pack.out >&2; exit 1; }
[ -f "$tarball" ] || { echo "npm pack made no $tarball" >&2; exit 1; }
