#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package of a build: made with CPack, checked by lintian (no error, hardened, no
# compiler notes), its control fields (the libraries' dependencies, Qt's translations
# recommended, the version, the size on disk), its desktop files checked by their own tools
# (the MIME type asked of an installed tree), unpacked into a temporary root, and varn-track
# run there through its link in usr/bin, reading the station of the root's etc/varn through
# the link beside the programs. Nothing is installed on the machine.
#
#   Package_test.sh BUILD_DIR SOURCE_DIR VERSION   (VERSION: the build's, cmake/Version.cmake)
set -euo pipefail
build=$1 source=$2 expected=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Without the tools that work out the dependencies (here: without `file`) no package is made.
mkdir "$work/bin"
for tool in cmake cpack dpkg-deb dpkg-shlibdeps; do ln -s "$(command -v "$tool")" "$work/bin/"; done
status=0
PATH=$work/bin cpack -G DEB -B "$work/bare" --config "$build/CPackConfig.cmake" \
  >"$work/bare.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "cpack made a package without the file utility"
grep -q 'file is missing' "$work/bare.log" || { cat "$work/bare.log" >&2; fail "no word on file"; }
! ls "$work"/bare/*.deb >/dev/null 2>&1 || fail "a package without dependencies was made"

cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack could not make the package"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package, got: ${debs[*]}"
deb=${debs[0]}

lintian --fail-on error -I "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian reports errors"; }
# Hardened as Debian's packages are; fortified functions need an optimised build.
unwanted='hardening-no-bindnow|binary-has-unneeded-section|hardening-no-relro'
grep -q '^CMAKE_BUILD_TYPE:[A-Z]*=Debug$' "$build/CMakeCache.txt" ||
  unwanted="$unwanted|hardening-no-fortify-functions"
if grep -E "$unwanted" "$work/lintian.log" >&2; then fail "lintian: not hardened or not stripped"; fi

field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
for library in libqt6widgets6 liberfa1; do
  [[ ", $depends" == *", $library"[\ ,]* || ", $depends," == *", $library,"* ]] ||
    fail "Depends does not name $library: $depends"
done
[ "$(field Recommends)" = qt6-translations-l10n ] ||
  fail "Recommends is not qt6-translations-l10n: $(field Recommends)"
maintainer=$(field Maintainer)
[ "$maintainer" = "$(sed -n 's/^VARN_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")" ] ||
  fail "Maintainer is not the build's VARN_PACKAGE_MAINTAINER: $maintainer"
[[ "$maintainer" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] ||
  fail "Maintainer is not a name and an address: $maintainer"
[ -z "$(field Homepage)" ] || fail "Homepage is set: $(field Homepage)"
version=$(field Version)
[ "$version" = "$expected" ] || fail "Version $version, not the build's $expected"
[ "$("$build/tools/varn-track" --version | head -n 1)" = "varn-track $version" ] ||
  fail "varn-track --version does not say $version"
[ "$("$build/varn" --version)" = "varn $version" ] || fail "varn --version does not say $version"

[ "$(dpkg-deb -I "$deb" conffiles)" = /etc/varn/VARNL.INI ] ||
  fail "the settings file is not the package's conffile"
root=$work/root
dpkg-deb -x "$deb" "$root"
# Installed-Size as dpkg counts it: files rounded up to a KiB, one for a link or directory.
size=$(find "$root" -mindepth 1 \( -type f -printf '%s\n' \) -o \( ! -type f -printf '1024\n' \) |
  awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')
[ "$(field Installed-Size)" = "$size" ] ||
  fail "Installed-Size $(field Installed-Size), but $size KiB on disk"
for program in varn varn-track; do
  [ "$(readlink "$root/usr/bin/$program")" = "../lib/varn/$program" ] ||
    fail "usr/bin/$program is not a link to ../lib/varn/$program"
  [ -x "$root/usr/lib/varn/$program" ] || fail "usr/lib/varn/$program is missing"
done
for file in usr/share/applications/varn.desktop usr/share/icons/hicolor/scalable/apps/varn.svg \
    usr/share/metainfo/org.varn.varn.metainfo.xml usr/share/man/man1/varn.1.gz \
    usr/share/man/man1/varn-track.1.gz usr/share/mime/packages/varn.xml; do
  [ -s "$root/$file" ] || fail "$file is missing"
done
cmp -s "$root/etc/varn/VARNL.INI" "$source/data/VARNL.INI" ||
  fail "etc/varn/VARNL.INI is not the shipped station"
iconv -f UTF-8 -t UTF-8 "$root/etc/varn/VARNL.INI" >/dev/null ||
  fail "etc/varn/VARNL.INI is not UTF-8"
! grep -q $'\r' "$root/etc/varn/VARNL.INI" || fail "etc/varn/VARNL.INI has CR LF lines"

# The desktop files, each by its own tool.
desktop-file-validate "$root/usr/share/applications/varn.desktop" >"$work/desktop.log" 2>&1 &&
  [ ! -s "$work/desktop.log" ] || { cat "$work/desktop.log" >&2; fail "desktop entry"; }
grep -qx 'Exec=varn %f' "$root/usr/share/applications/varn.desktop" || fail "Exec is not varn %f"
grep -qx 'MimeType=application/x-varn-coordinates;' "$root/usr/share/applications/varn.desktop" ||
  fail "the desktop entry does not take coordinate files"
appstreamcli validate --pedantic --no-net "$root/usr/share/metainfo/org.varn.varn.metainfo.xml" \
  >"$work/appstream.log" 2>&1 && ! grep -q '^[EWIP]:' "$work/appstream.log" ||
  { cat "$work/appstream.log" >&2; fail "AppStream metainfo"; }
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/org.varn.varn.metainfo.xml" ||
  fail "the metainfo has no release $version"
for page in varn varn-track; do
  zcat "$root/usr/share/man/man1/$page.1.gz" >"$work/$page.1"
  groff -ww -k -man -Tutf8 -z "$work/$page.1" >"$work/groff.log" 2>&1 && [ ! -s "$work/groff.log" ] ||
    { cat "$work/groff.log" >&2; fail "$page.1: groff warns"; }
  grep -q "^\.TH [^ ]* 1 \"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\" \"Varn $version\"" "$work/$page.1" ||
    fail "$page.1: .TH has no date and version: $(grep '^\.TH' "$work/$page.1")"
  for section in EXAMPLES FILES; do
    grep -q "^\.SH $section" "$work/$page.1" || fail "$page.1 has no $section"
  done
done

# The MIME type, as a file manager asks for it from the installed tree (shared-mime-info
# builds its cache and checks the type on the way).
mime=$work/share/mime
mkdir -p "$mime/packages"
cp "$root/usr/share/mime/packages/varn.xml" "$mime/packages/"
XDG_DATA_HOME="$work/share" update-mime-database "$mime" >"$work/mime.log" 2>&1 && [ ! -s "$work/mime.log" ] ||
  { cat "$work/mime.log" >&2; fail "update-mime-database refuses the MIME type"; }
cp "$source/samples/20050612-1030.CRD" "$work/20050612-1030.CRD"
cp "$source/samples/20050612-1030.CRD" "$work/20050612-1030.CR1"
printf 'raw' >"$work/photo.cr2"
for pair in 20050612-1030.CRD=application/x-varn-coordinates \
    20050612-1030.CR1=application/x-varn-coordinates photo.cr2=image/x-canon-cr2; do
  type=$(XDG_DATA_HOME="$work/share" XDG_DATA_DIRS=/usr/share \
    gio info -a standard::content-type "$work/${pair%%=*}" | sed -n 's/^ *standard::content-type: //p')
  [ "$type" = "${pair#*=}" ] || fail "${pair%%=*} is $type, not ${pair#*=}"
done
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
