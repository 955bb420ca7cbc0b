# Shared by the packaging tests: a scratch directory removed on exit, the
# example C host run against the simulator, and the SONAME check.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run_host NAME HOST [ENV...]: the host against a fresh simulator; its
# output must show the operation succeeding.
run_host() {
  local name=$1 host=$2
  shift 2
  (cd "$work" && "$with_sim" "$sim" env "$@" "$host" > "$name.out" 2>&1) || {
    echo "$name failed:" >&2
    cat "$work/$name.out" >&2
    exit 1
  }
  grep -q '^queryAccountInfo -> 0 ' "$work/$name.out" || {
    echo "$name did not succeed:" >&2
    cat "$work/$name.out" >&2
    exit 1
  }
}

# check_soname LIBDIR INCLUDEDIR: the links are in place and the SONAME
# carries the header's major version.
check_soname() {
  local libdir=$1 includedir=$2 major soname
  major=$(sed -n 's/^#define QUILVO_VERSION_MAJOR \([0-9]*\)$/\1/p' "$includedir/QuilvoRestSDK.h")
  soname=$(readelf -d "$libdir/libQuilvoRestSDK.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "libQuilvoRestSDK.so.$major" ] || {
    echo "SONAME $soname does not match the header's major version $major" >&2
    exit 1
  }
  [ -L "$libdir/libQuilvoRestSDK.so" ] && [ -L "$libdir/$soname" ] || {
    echo "the SONAME links are missing in $libdir" >&2
    exit 1
  }
}
