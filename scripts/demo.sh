#!/usr/bin/env bash
# The main job: builds the programs, starts a private station and shows what runs in it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default >/dev/null
bin=build/default/bin
dir=$(mktemp -d /tmp/vedazaze-demo.XXXXXX)
export VEDAZAZE_STATION=$dir
trap '"$bin/vzctl" stop >/dev/null 2>&1 || true; rm -rf "$dir"' EXIT
"$bin/vzctl" start
echo "station running in $dir; its windows:"
"$bin/vzctl" windows
