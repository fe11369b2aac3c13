#!/usr/bin/env bash
# Makes the sample documents (resources/Samples/*.znl) and their previews (*.png) with the
# program's own core: builds the make_samples tool in the test build and runs it under Xvfb with
# Mesa's software GL, as the tests run. The descriptions (*.txt) are written by hand.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_missing
run_gl_tool make_samples "$ROOT/resources/Samples"
