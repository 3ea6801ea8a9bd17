#!/usr/bin/env bash
# Builds the project and runs every test. Usage: scripts/test.sh [preset] [ctest args...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
shift || true
scripts/build.sh "$preset"
ctest --preset "$preset" -j2 --output-on-failure --no-tests=error "$@"
