#!/usr/bin/env bash
# Usage: check_no_build_paths.sh DLL FOLDER...
# The DLL names no folder of the machine that built it: none of the given
# ones (the sources, the build, the dependencies' prefix, the home folder),
# no home folder, temporary folder or cache at all, in narrow or wide text.
set -euo pipefail
dll=$1
shift
found=$( { strings -a "$dll"; strings -a -e l "$dll"; } |
         grep -F -e /home/ -e /root/ -e /tmp/ -e /.cache/ "${@/#/-e}" | sort -u || true)
if [ -n "$found" ]; then
  echo "$dll names paths of the build machine:" >&2
  echo "$found" | head -n 20 >&2
  exit 1
fi
