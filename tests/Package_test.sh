#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package of a build: made with CPack, checked by lintian (no error), unpacked into
# a temporary root, and varn-track run there through its link in usr/bin, reading the
# station of the root's etc/varn through the link beside the programs. Nothing is installed
# on the machine.
#
#   Package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack could not make the package"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package, got: ${debs[*]}"
deb=${debs[0]}

lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian reports errors"; }

[ "$(dpkg-deb -I "$deb" conffiles)" = /etc/varn/VARNL.INI ] ||
  fail "the settings file is not the package's conffile"
root=$work/root
dpkg-deb -x "$deb" "$root"
for program in varn varn-track; do
  [ "$(readlink "$root/usr/bin/$program")" = "../lib/varn/$program" ] ||
    fail "usr/bin/$program is not a link to ../lib/varn/$program"
  [ -x "$root/usr/lib/varn/$program" ] || fail "usr/lib/varn/$program is missing"
done
for file in usr/share/applications/varn.desktop usr/share/icons/hicolor/scalable/apps/varn.svg \
    usr/share/metainfo/varn.metainfo.xml usr/share/man/man1/varn.1.gz \
    usr/share/man/man1/varn-track.1.gz; do
  [ -s "$root/$file" ] || fail "$file is missing"
done
cmp -s "$root/etc/varn/VARNL.INI" "$source/samples/VARNL.INI" ||
  fail "etc/varn/VARNL.INI is not the sample station"
[ "$(readlink "$root/usr/lib/varn/VARNL.INI")" = /etc/varn/VARNL.INI ] ||
  fail "usr/lib/varn/VARNL.INI is not a link to /etc/varn/VARNL.INI"

# The root stands in for the system's /: its settings link points into it.
ln -sfn "$root/etc/varn/VARNL.INI" "$root/usr/lib/varn/VARNL.INI"
sample=$source/samples/20050612-1030.CRD
"$root/usr/bin/varn-track" --summary "$sample" >"$work/packaged.out" 2>"$work/packaged.err" ||
  { cat "$work/packaged.err" >&2; fail "the packaged varn-track failed"; }
[ ! -s "$work/packaged.err" ] || { cat "$work/packaged.err" >&2; fail "messages from varn-track"; }
# The same station given by hand to the built program gives the same result.
"$build/tools/varn-track" --ini "$source/samples/VARNL.INI" --summary "$sample" \
  >"$work/built.out"
cmp -s "$work/packaged.out" "$work/built.out" ||
  { diff "$work/built.out" "$work/packaged.out" >&2; fail "the packaged varn-track differs"; }
echo "package ok: $(basename "$deb")"
