#!/usr/bin/env bash
# Layers point downward: nothing under src/foundation/ may include from the folders above it.
# Prints each offending include and fails when there is one.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if offending=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](app|core|drawers|mainwindow|modes|panels)/' \
        "$ROOT/src/foundation"); then
    echo "src/foundation/ includes from a layer above it:"
    echo "$offending"
    exit 1
fi
echo "src/foundation/ includes nothing from the layers above it"
