#!/usr/bin/env bash
# Builds Varn (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel --target varn
exec build/varn "$@"
