#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# varn-track's bash completion: it offers exactly the options of varn-track --help, and the
# words and terms that the options take.
#
#   BashCompletion_test.sh VARN_TRACK COMPLETION_FILE
set -uo pipefail
program=$1 completion=$2
fail=0
check() { # what, expected, got
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected [$2], got [$3]" >&2
    fail=1
  fi
}

# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || { echo "FAIL: no bash-completion" >&2; exit 1; }
# shellcheck disable=SC1090
source "$completion"

# The words offered for the command line "$@", the last word being completed.
complete_line() {
  COMP_WORDS=(varn-track "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_LINE=${COMP_LINE// = /=}  # bash makes "=" a word of its own
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _varn_track varn-track "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

# Every option that --help lists, and nothing else.
listed=$("$program" --help | sed -nE 's/^  (-[a-z]), (--[a-z0-9-]+).*/\1 \2/p; s/^  (--[a-z0-9-]+).*/\1/p' |
  tr ' ' '\n' | sort | tr '\n' ' ')
check "the options" "$listed" "$(complete_line -)"

check "an abbreviation" "--refraction --rejected --residuals " "$(complete_line --re)"
check "--refraction's words" "radio " "$(complete_line --refraction r)"
check "--ephemeris after =" "precise " "$(complete_line --ephemeris = p)"
check "--offset-unit's words" "arcmin arcsec " "$(complete_line --offset-unit arc)"
check "--position's words" "source " "$(complete_line --position s)"
check "the first term" "AN AW " "$(complete_line --model A)"
check "all the terms" "all auto " "$(complete_line --model a)"
check "a later term" "IA,CA " "$(complete_line --model IA,C)"
check "a harmonic after all" "all,HESA all,HESA2 all,HESA3 " "$(complete_line --model all,HESA)"
# Every term that --help lists with its formula, and nothing else.
terms=$("$program" --help | sed -nE 's/^  ([A-Z]+[0-9]?) +dE = .*/\1/p' | sort | tr '\n' ' ')
check "the terms" "$terms" "$(complete_line --model IA, | sed "s/IA,//g")"
check "a number" "" "$(complete_line --dut1 '')"
check "an option with a hyphen" "--apply-model " "$(complete_line --app)"
exit $fail
