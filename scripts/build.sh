#!/usr/bin/env bash
# Configures and builds one preset (default, asan or tsan). Usage:
#   scripts/build.sh [--programs] [preset] [cmake --build arguments...]
# With --programs only the programs and what they load (target "programs"), and only the
# packages they need: what the main job runs.
set -euo pipefail
cd "$(dirname "$0")/.."
what=all
if [ "${1:-}" = --programs ]; then
  what=programs
  shift
fi
preset=${1:-default}
shift || true
scripts/setup.sh "$what"
# ccache, where the machine has it, makes rebuilds in several checkouts cheap.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake --preset "$preset" "${launcher[@]}" >/dev/null
if [ "$what" = programs ]; then
  set -- --target programs "$@"
fi
cmake --build --preset "$preset" "$@"
