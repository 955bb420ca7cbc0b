#!/usr/bin/env bash
# Usage: check_thread_exit_hooks.sh NM ARCHIVE...
# No object of the library registers a destructor for a thread's exit
# (__cxa_thread_atexit, what a thread_local object with a destructor
# needs): in the DLL such destructors run on storage the emulated TLS has
# already freed. The object and its symbol are named when one does.
set -euo pipefail
nm=$1
shift
hooks=$("$nm" -A -u "$@" | grep -E '_cxa_thread_atexit' || true)
if [ -n "$hooks" ]; then
  echo "thread-local objects with destructors in the library:" >&2
  printf '%s\n' "$hooks" >&2
  exit 1
fi
