#!/usr/bin/env bash
# Makes the sample documents (resources/Samples/*.znl) and their previews (*.png) with the
# program's own core: builds the make_samples tool in the test build and runs it under Xvfb with
# Mesa's software GL, as the tests run. The descriptions (*.txt) are written by hand.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
BUILD="${ZONELS_TEST_BUILD:-$ROOT/build/test}"
configure "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DZONELS_SANITIZE=ON -DZONELS_WERROR=ON -DZONELS_TESTS=ON
cmake --build "$BUILD" -j3 --target make_samples
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
export LIBGL_ALWAYS_SOFTWARE=1
export LP_NUM_THREADS=0
export QT_QPA_PLATFORM=xcb
cd "$BUILD"
xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD/make_samples" "$ROOT/resources/Samples"
