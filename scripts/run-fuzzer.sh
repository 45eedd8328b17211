#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a build folder of its own and
# runs them for the given number of seconds in all (default 60): the reader's
# (fuzz_config) and the merge's (fuzz_merge), half the time each, or one of
# them for all of it. Exits non-zero when a fuzzer finds a crash, a leak or a
# broken property; the input that did it is left in <build folder>/artifacts/.
# Usage: scripts/run-fuzzer.sh [seconds] [build folder] [config|merge]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${2:-"$here/build-fuzz"}
only=${3:-}

case "$only" in
  config | merge) targets=("$only") ;;
  "") targets=(config merge) ;;
  *) echo "unknown fuzzer '$only': config or merge" >&2; exit 2 ;;
esac

"$here/scripts/install-dependencies.sh" test
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMIRELVA_WARNINGS_AS_ERRORS=ON -DMIRELVA_BUILD_FUZZERS=ON \
  -DMIRELVA_BUILD_TESTS=OFF -DMIRELVA_BUILD_BENCHMARKS=OFF
cmake --build "$build" --parallel 2 --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
  # New inputs go to a working corpus in the build folder; the seeds stay as they are.
  if [ "$target" = config ]; then
    corpus="$build/corpus"
    seeds=("$here/fuzz/corpus" "$here/tests/data")
  else
    corpus="$build/corpus-merge"
    seeds=("$here/fuzz/corpus-merge")
  fi
  mkdir -p "$corpus"
  "$build/fuzz/fuzz_$target" -max_total_time=$((seconds / ${#targets[@]})) -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/" "$corpus" "${seeds[@]}"
done
