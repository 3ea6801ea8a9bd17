#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz": clang, libFuzzer, ASan + UBSan) and runs each one
# for FUZZ_SECONDS seconds (default 60) from its seeds in fuzz/corpus/TARGET/. An input that
# crashes a target is kept in fuzz/regressions/TARGET/, where the ordinary test runs replay
# it, and the run fails. Usage: scripts/fuzz.sh [TARGET...] (default: every target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
bin=build/fuzz/bin

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets <build/fuzz/fuzz_targets.txt
fi

work=$(mktemp -d /tmp/vedazaze-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=()
for target in "${targets[@]}"; do
  dir=$work/$target
  mkdir -p "$dir/corpus" "$dir/crashes"
  # New inputs go to a scratch corpus; the seeds in the repository are only read.
  if "$bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$dir/crashes/" "$dir/corpus" "fuzz/corpus/$target" >"$dir/log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")
    echo "fuzz: $target: ${runs:-?} inputs in ${seconds}s, no failure"
    continue
  fi
  failed+=("$target")
  tail -n 60 "$dir/log" >&2
  mkdir -p "fuzz/regressions/$target"
  for crash in "$dir"/crashes/*; do
    [ -e "$crash" ] || continue
    cp "$crash" "fuzz/regressions/$target/"
    echo "fuzz: $target failed; input kept as fuzz/regressions/$target/$(basename "$crash")" >&2
  done
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failures in ${failed[*]}; commit the kept inputs with the fix" >&2
  exit 1
fi
