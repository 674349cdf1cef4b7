#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds examples/ against it with find_package and
# with pkg-config, and checks that both (and the installed Python module, when built) give the
# score that lorix-cli gives for two images.
#   installed_package_test.sh SOURCE_DIR BUILD_DIR SHARED_DATA LIBDIR PYTHON_MODULE_DIR PYTHON
# (LIBDIR and PYTHON_MODULE_DIR relative to the prefix; no PYTHON_MODULE_DIR without the module)
set -euo pipefail
source_dir=$1 build_dir=$2 shared_data=$3 libdir=$4 python_dir=$5 python=${6:-/usr/bin/python3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

# The two images: two impressions of one FVC finger, or generated ridge patterns.
if [ -f "$shared_data/fvc2002-db1b/101_1.tif" ]; then
  probe=$shared_data/fvc2002-db1b/101_1.tif
  reference=$shared_data/fvc2002-db1b/101_2.tif
else
  echo "note: $shared_data is absent; using generated images"
  probe=$work/ridges_a.bmp reference=$work/ridges_b.bmp
  "$python" "$source_dir/tests/python/ridge_images.py" "$probe" "$reference"
fi

cd "$work"  # lorix-cli reads lorix.cfg from here: none, so the defaults
expected=$("$prefix/bin/lorix-cli" match "$probe" "$reference" --ratio 100 --rotation 360 --threshold 0 |
  sed -n 's/^Similarity score:\t*//p')
[ -n "$expected" ] || fail "the installed lorix-cli printed no score"
echo "lorix-cli: $expected"

score_of() { sed -n 's/^Score:\t*//p'; }

# find_package(Lorix 1.0)
cmake -S "$source_dir/examples" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
got=$("$work/cmake-build/match_images" "$probe" "$reference" | score_of)
[ "$got" = "$expected" ] || fail "find_package build scored '$got', lorix-cli $expected"
echo "find_package: $got"

# pkg-config
flags=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --cflags --libs lorix)
# shellcheck disable=SC2086
c++ "$source_dir/examples/match_images.cpp" $flags -o "$work/match_images_pc"
got=$(LD_LIBRARY_PATH=$prefix/$libdir "$work/match_images_pc" "$probe" "$reference" | score_of)
[ "$got" = "$expected" ] || fail "pkg-config build scored '$got', lorix-cli $expected"
echo "pkg-config: $got"

# Only the public API leaves the shared libraries: the archive of the same objects defines more
# functions (the stages) than the library exports; and every name the version script lists is
# exported (a renamed function would silently drop out).
for library in engine input; do
  lib=$prefix/$libdir/liblorix_$library.so.1
  [ -f "$lib" ] || fail "no SONAME link liblorix_$library.so.1"
  readelf -d "$lib" | grep -q "SONAME.*liblorix_$library.so.1" || fail "liblorix_$library.so.1 has no SONAME"
  exported=$(nm -DC --defined-only "$lib")
  internal=$(nm -C --defined-only "$build_dir/$library/liblorix_$library.a" | grep -c ' T lorix::')
  (( internal > $(grep -c ' T lorix::' <<<"$exported") )) || fail "liblorix_$library exports its internal functions"
  for name in $(sed -n 's/^ *\(lorix::[A-Za-z_:]*\)\*;$/\1/p' "$source_dir/$library/exports.map"); do
    grep -qF "$name" <<<"$exported" || fail "$library/exports.map lists $name, which liblorix_$library does not export"
  done
done

# The Python module, imported from the prefix by a fresh interpreter.
if [ -n "$python_dir" ]; then
  got=$(PYTHONPATH=$prefix/$python_dir "$python" -c '
import sys, lorix
assert lorix.__file__.startswith(sys.argv[3]), lorix.__file__
a, b = (lorix.extract(p) for p in sys.argv[1:3])
print(lorix.match(a, b))' "$probe" "$reference" "$prefix")
  [ "$got" = "$expected" ] || fail "the installed Python module scored '$got', lorix-cli $expected"
  echo "python: $got"
fi
echo "the installed package works"
