#!/usr/bin/env bash
# include_boundary_test.sh BUILD_DIR: the public headers compile from outside the libraries, an
# internal header does not, and for the reason that it is not on the include path.
set -uo pipefail
build_dir=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
build() { cmake --build "$build_dir" --target "lorix_boundary_$1" 2>&1; }

out=$(build public_headers) || fail "the public headers do not compile from outside: $out"
for case in engine_internal input_internal; do
  out=$(build "$case") && fail "$case compiled from outside the libraries"
  grep -q "No such file or directory" <<<"$out" || fail "$case failed for another reason: $out"
  echo "$case: not on the include path, as it should be"
done
