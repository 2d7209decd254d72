#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the whole suite in the build
# the program ships from, the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer with the fuzz targets' short runs, and the threaded tests under
# ThreadSanitizer. Any report of a sanitizer fails its test. Everything runs on a virtual X
# server started for this run, never on a display found in the environment.
# Exits non-zero when any build or test fails. JOBS sets the parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${GLOBE_TEST_ON_OWN_DISPLAY:-}" != 1 ]; then
  bash scripts/install-deps.sh
  GLOBE_TEST_ON_OWN_DISPLAY=1 exec bash tests/with_xvfb.sh bash scripts/test.sh "$@"
fi

jobs=${JOBS:-$(nproc)}

# What the tree holds outside the build folders, ignored files included, to compare with after
# the run: no test may leave anything in the source tree.
tree_state() {
  git status --porcelain --ignored --untracked-files=all -- . ':(exclude)build*' 2>/dev/null || true
}
tree_before=$(tree_state)

# 1. The build the program ships from, with the benchmarks built.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
# The whole program under load and faults, on an X server of its own; prints its figures.
tests/with_xvfb.sh bash tests/load/load_faults.sh "$PWD/build/app/globe_navigator" "$PWD/data" \
  "$PWD/build/tests/fake_freenect" "$PWD/build/tests/load/load_client" "$PWD/build/tests/app/kml_probe"

# 2. Address and undefined-behaviour checks over every test, built with clang, which also
# builds the fuzz targets whose short runs are tests here. The GL driver is kept loaded to the
# end of each process, so that what it still holds is reachable or names its library in a
# report; tests/sanitizers/lsan.supp lists what is left and why. The software GL driver draws on
# the calling thread alone: its drawing threads, still winding down while the process exits,
# now and then crashed the leak checker's own thread at exit (CameraTextureTest, 8 times in 30
# parallel runs of the windowed tests; never in 30 with this), and the pictures are the same.
CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSANITIZER=address,undefined -DBUILD_FUZZERS=ON -DBUILD_BENCHMARKS=OFF
cmake --build build-asan -j"$jobs"
cc -shared -fPIC -O2 -o build-asan/libkeep_libraries_loaded.so tests/sanitizers/keep_libraries_loaded.c
LD_PRELOAD=$PWD/build-asan/libkeep_libraries_loaded.so LP_NUM_THREADS=0 \
ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

# 3. The threaded tests under ThreadSanitizer, in a build of their own.
tsan_targets=(camera_worker_test http_server_test thread_test startup_test tracking_test tracking_e2e_test
              view_link_test keys_test)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZER=thread -DBUILD_BENCHMARKS=OFF
cmake --build build-tsan -j"$jobs" --target "${tsan_targets[@]}"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/sanitizers/tsan.supp" \
  ctest --test-dir build-tsan -L threaded --output-on-failure -j"$jobs"

tree_after=$(tree_state)
if [ "$tree_after" != "$tree_before" ]; then
  echo "the test run changed the source tree:" >&2
  diff <(echo "$tree_before") <(echo "$tree_after") >&2 || true
  exit 1
fi
