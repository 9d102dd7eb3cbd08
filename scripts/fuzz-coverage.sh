#!/usr/bin/env bash
# Shows which lines of the loader the fuzz corpus reaches: builds the fuzz target with source
# coverage, runs every input of the corpus folders once and prints the report per file.
#
#   scripts/fuzz-coverage.sh [CORPUS_DIR...]    (default: build-fuzz/corpus and the seeds)
#
# With SHOW=1 the lines themselves are listed, those never reached marked with a count of 0.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz-coverage}
# shellcheck source=build-common.sh
source "$root/scripts/build-common.sh"
"$root/scripts/ensure-packages.sh" cmake make clang libclang-rt-14-dev llvm
configure_and_build "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DZENDREL_FUZZ=ON -DZENDREL_BUILD_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
    -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" --target zendrel_load_fuzzer >/dev/null
corpora=("$@")
if [[ ${#corpora[@]} -eq 0 ]]; then
    corpora=("$root/build-fuzz/corpus")
    rm -rf "$build/seeds"
    "$root/fuzz/make_seeds.sh" "$build/seeds"
    cp "$root"/fuzz/corpus/* "$build/seeds/"
    corpora+=("$build/seeds")
fi
rm -f "$build"/fuzz.profraw
LLVM_PROFILE_FILE=$build/fuzz.profraw "$build/zendrel_load_fuzzer" -runs=0 "${corpora[@]}" 2>&1 |
    tail -n 1
llvm-profdata-14 merge -o "$build/fuzz.profdata" "$build/fuzz.profraw"
if [[ ${SHOW:-0} == 1 ]]; then
    llvm-cov-14 show "$build/zendrel_load_fuzzer" -instr-profile="$build/fuzz.profdata" "$root/src"
else
    llvm-cov-14 report "$build/zendrel_load_fuzzer" -instr-profile="$build/fuzz.profdata" \
        "$root/src"
fi
