#!/usr/bin/env bash
# Builds the project and runs every test. Usage: scripts/test.sh [preset] [ctest args...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
shift || true
scripts/build.sh "$preset"
if [ "$preset" = tsan ]; then
  export TSAN_OPTIONS="${TSAN_OPTIONS:-} suppressions=$PWD/scripts/tsan-suppressions.txt"
fi
ctest --preset "$preset" -j2 --output-on-failure --no-tests=error "$@"
