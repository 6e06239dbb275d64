#!/usr/bin/env bash
# Runs the main job end to end from an optimised build tree and prints what
# arrived. Usage: tools/demo.sh BUILD_DIR
set -euo pipefail
build=$1
echo "lumora demo: nothing runs end to end yet (built in $build)."
