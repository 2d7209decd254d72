#!/usr/bin/env bash
# Installs what is missing, builds the installation and runs it from the project folder,
# under a virtual X server when there is no display. Builds the program alone, not the tests
# and benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target globe_navigator
if [ -n "${DISPLAY:-}" ]; then
  exec build/app/globe_navigator
else
  exec xvfb-run -a -s "-screen 0 1280x1024x24" build/app/globe_navigator
fi
