#!/usr/bin/env bash
# Records the render tests' reference frames (tests/core/reference_frames/*.png) with the
# current drawing code: builds the reference_frames tool in the test build and runs it under
# Xvfb with Mesa's software GL, as the tests run. Arguments pick cases by name (all by default).
# Record only from a drawing path whose pictures are known to be right.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
BUILD="${ZONELS_TEST_BUILD:-$ROOT/build/test}"
configure "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DZONELS_SANITIZE=ON -DZONELS_WERROR=ON -DZONELS_TESTS=ON
cmake --build "$BUILD" -j3 --target reference_frames
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
export LIBGL_ALWAYS_SOFTWARE=1
export LP_NUM_THREADS=0
export QT_QPA_PLATFORM=xcb
cd "$BUILD"
xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD/reference_frames" "$ROOT/tests/core/reference_frames" "$@"
