#!/usr/bin/env bash
# Records the render tests' reference frames (tests/core/reference_frames/*.png) with the
# current drawing code: builds the reference_frames tool in the test build and runs it under
# Xvfb with Mesa's software GL, as the tests run. Arguments pick cases by name (all by default).
# Record only from a drawing path whose pictures are known to be right.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
run_gl_tool reference_frames "$ROOT/tests/core/reference_frames" "$@"
