#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Tests that open windows or
# GL contexts use one virtual X server started here when there is no display.
# Exits non-zero when any build or test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

if [ -z "${DISPLAY:-}" ]; then
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
# The whole program under load and faults, on an X server of its own; prints its figures.
tests/with_xvfb.sh bash tests/load/load_faults.sh "$PWD/build/app/globe_navigator" "$PWD/data" \
  "$PWD/build/tests/fake_freenect" "$PWD/build/tests/load/load_client" "$PWD/build/tests/app/kml_probe"

# The threaded tests again under ThreadSanitizer, in a build of their own: any report fails.
tsan_targets=(camera_worker_test http_server_test startup_test)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZER=thread -DBUILD_BENCHMARKS=OFF
cmake --build build-tsan -j"$jobs" --target "${tsan_targets[@]}"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan -L threaded --output-on-failure -j"$jobs"
