#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The version of a build, worked out from its checkout (cmake/Version.cmake), in a throwaway
# git repository: the project's version at its release tag, "+gitYYYYMMDD.HHMMSS.HASH" for
# commits after it, "~git..." before it; Debian's ordering puts every later commit's build
# after the one before, also within one day, and the release between the two kinds.
#
#   Version_test.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

repo=$work/repo
mkdir "$repo"
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 HOME=$work
export GIT_AUTHOR_NAME=Test GIT_AUTHOR_EMAIL=test@localhost
export GIT_COMMITTER_NAME=Test GIT_COMMITTER_EMAIL=test@localhost
git -C "$repo" init -q
# Commits at given instants; the zone of the committer must not matter.
commit() {
  echo "$1" >>"$repo/file"
  git -C "$repo" add file
  GIT_COMMITTER_DATE="$1" GIT_AUTHOR_DATE="$1" git -C "$repo" commit -q -m "$1"
}
version() { cmake -DSOURCE_DIR="$repo" -DPROJECT_VERSION=0.2 -P "$source/cmake/Version.cmake" 2>&1; }
hash() { git -C "$repo" rev-parse --short HEAD; }

[ "$(version)" = 0.2 ] || fail "outside a repository with commits: $(version), not 0.2"

commit "2026-03-01T23:30:00+03:00"
first=$(version)
[ "$first" = "0.2~git20260301.203000.$(hash)" ] || fail "before the tag: $first"
commit "2026-03-01T23:30:01+03:00"
dpkg --compare-versions "$first" lt "$(version)" || fail "$(version) is not newer than $first"
dpkg --compare-versions "$(version)" lt 0.2 || fail "$(version) is not older than the release"

git -C "$repo" tag v0.2
[ "$(version)" = 0.2 ] || fail "at the release tag: $(version), not 0.2"

commit "2026-03-02T08:00:00+00:00"
second=$(version)
commit "2026-03-02T08:00:05+00:00"
third=$(version)
[ "$second" = "0.2+git20260302.080000.${second##*.}" ] || fail "after the tag: $second"
dpkg --compare-versions 0.2 lt "$second" || fail "$second is not newer than the release 0.2"
dpkg --compare-versions "$second" lt "$third" || fail "$third is not newer than $second"
echo "versions ok: $first 0.2 $second $third"
