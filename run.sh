#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds every program (Release) and starts the window program: with the sample run loaded,
# or with the arguments given (./run.sh FILE loads FILE).
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps build
cmake --preset release >/dev/null
cmake --build --preset release
if [ $# -eq 0 ]; then
  set -- samples/20050612-1030.CRD
fi
exec build/varn "$@"
