#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time,
# starting from its seed corpus in fuzz/corpus/<target>/. Fails on the first
# crash, sanitizer report, failed check, leak or hang, and leaves the input
# that caused it in build-fuzz/artifacts/.
#
#   bash fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]
#
# New inputs found go to build-fuzz/corpus/<target>/, which later runs start
# from too; fuzz/corpus/ is only read.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
build=${VALDRIX_FUZZ_BUILD:-build-fuzz}
cxx=${VALDRIX_FUZZ_CXX:-clang++}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" \
  -DVALDRIX_FUZZERS=ON -DVALDRIX_BENCHMARKS=OFF -DVALDRIX_WERROR="${VALDRIX_FUZZ_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j 8 --target valdrix_fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
  binary="$build/fuzz/fuzz_$target"
  [ -x "$binary" ] || { echo "fuzz: no target fuzz_$target" >&2; exit 1; }
  found="$build/corpus/$target"
  mkdir -p "$found"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$build/artifacts/$target-")
  # A line over the longest a field holds takes more than 32 KB; a long
  # session takes thousands of keys.
  [ "$target" = definition_file ] && options+=(-max_len=40000)
  [ "$target" = session ] && options+=(-max_len=40000)
  [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
  echo "fuzz: $target for ${seconds}s"
  "$binary" "${options[@]}" "$found" "fuzz/corpus/$target" 2>"$build/fuzz-$target.log" || {
    tail -n 60 "$build/fuzz-$target.log" >&2
    echo "fuzz: $target failed; the input is in $build/artifacts/" >&2
    exit 1
  }
  # The run's figures: executions, memory, and the edges reached at the end.
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done|#[0-9]+[[:space:]]+DONE)' "$build/fuzz-$target.log" | tr '\n' ' '
  echo
done
