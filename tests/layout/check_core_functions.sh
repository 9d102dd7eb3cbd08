#!/usr/bin/env bash
# Tests cmake/web_core_functions.cmake, which reads the one list of the page's C functions: its
# check passes on a small list, definitions and calls that agree, and fails, naming the fault, on
# each of them changed by one fault; what it makes for the build is the list's exports, and the
# object `core`, a method for each declared function, which passes its arguments on and refuses
# another count of them.
#
# Usage: check_core_functions.sh CMAKE PROJECT_SOURCE_DIR
set -euo pipefail
cmake=$1
root=$2
tool=$root/cmake/web_core_functions.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A small list, its definitions and its calls, each part as the real ones have it: comments with
# parentheses, a declaration over two lines, `(void)`, a helper in an unnamed namespace.
fresh() {
    cat >"$work/list.hpp" <<'EOF'
#pragma once
#include <cstddef>
extern "C" {
// Empties it (a comment's parentheses are no declaration).
void zendrel_none();
// Over two lines.
const char* zendrel_three(const char* name, std::size_t nameSize,
                          std::size_t* size);
void zendrel_empty(void);
} // extern "C"
EOF
    cat >"$work/core.cpp" <<'EOF'
#include "list.hpp"
namespace {
const char* helper(const char* name) { return name; }
} // namespace
extern "C" void zendrel_none() {}
extern "C" const char* zendrel_three(const char* name, std::size_t nameSize,
                                     std::size_t* size) {
    *size = nameSize;
    return helper(name);
}
extern "C" void zendrel_empty(void) {}
EOF
    cat >"$work/api.js" <<'EOF'
// core.zendrel_gone() and _zendrel_none() in a comment are no calls.
function run(at) {
  core.zendrel_none();
  const size = at + 4;
  return core.zendrel_three(at, 2, size) + String(core.zendrel_empty());
}
EOF
}

check() {
    "$cmake" -DHEADER="$work/list.hpp" -DSOURCE="$work/core.cpp" -DSCRIPT="$work/api.js" \
        -P "$tool" >"$work/out" 2>&1
}

fresh
if ! check; then
    echo "FAILED: the files that agree do not pass:"
    cat "$work/out"
    failures=$((failures + 1))
fi

# Each fault: the file changed, an awk program that changes it, and what the check must say.
while IFS='|' read -r file program expected; do
    fresh
    awk "$program" "$work/$file" >"$work/changed"
    if cmp -s "$work/changed" "$work/$file"; then
        echo "FAILED: '$program' changes nothing in $file"
        failures=$((failures + 1))
        continue
    fi
    mv "$work/changed" "$work/$file"
    if check; then
        echo "FAILED: $file changed by '$program' passes the check"
        failures=$((failures + 1))
    elif ! tr -s ' \n' ' ' <"$work/out" | grep -qF -- "$expected"; then
        echo "FAILED: $file changed by '$program' does not say '$expected':"
        cat "$work/out"
        failures=$((failures + 1))
    fi
done <<'FAULTS'
list.hpp|!/^void zendrel_empty/|core.cpp defines zendrel_empty, which
list.hpp|!/^void zendrel_empty/|api.js calls core.zendrel_empty, which
list.hpp|{print} /^void zendrel_none\(\);$/ {print "void zendrel_extra(int value);"}|does not define zendrel_extra as extern "C"
list.hpp|{print} /^void zendrel_none\(\);$/ {print "void zendrel_extra(int value);"}|api.js never calls core.zendrel_extra
list.hpp|{sub(/^void zendrel_none\(\);$/, "void zendrel_none(int all = 0);"); print}|zendrel_none has a default argument
list.hpp|{print} /^void zendrel_none\(\);$/ {print}|zendrel_none is declared twice
list.hpp|{sub(/^void zendrel_none/, "void none"); print}|`none()` is no function zendrel_NAME
list.hpp|!/zendrel_/|declares no function
core.cpp|{print} END {print "extern \"C\" int zendrel_extra(int value) { return value; }"}|core.cpp defines zendrel_extra, which
core.cpp|{sub(/^extern "C" void zendrel_empty/, "void zendrel_empty"); print}|does not define zendrel_empty as extern "C"
api.js|{sub(/core\.zendrel_three\(/, "core.zendrel_thre("); print}|calls core.zendrel_thre, which
api.js|{sub(/core\.zendrel_none\(/, "_zendrel_none("); print}|calls _zendrel_none itself, not through core
api.js|{sub(/core\.zendrel_none\(/, "_zendrel_none("); print}|never calls core.zendrel_none, which
api.js|{sub(/core\.zendrel_empty\(\)/, "0"); print}|never calls core.zendrel_empty, which
FAULTS

# What the build makes of the list: the exports, and the object `core` run with a stand-in for
# each of the module's functions (with node; without it that part is skipped).
fresh
"$cmake" -DHEADER="$work/list.hpp" -DWRITE="$work/core_functions.js" -P "$tool" >"$work/out" 2>&1 ||
    { cat "$work/out"; exit 1; }
if ! grep -qxF -- "-- '_zendrel_none','_zendrel_three','_zendrel_empty'" "$work/out"; then
    echo "FAILED: the exports are not the three functions in order:"
    cat "$work/out"
    failures=$((failures + 1))
fi
if command -v node >/dev/null 2>&1; then
    if ! node - "$work/core_functions.js" <<'NODE'; then
'use strict';
const assert = require('assert');
const calls = [];
const standIn = (name) => (...given) => { calls.push([name, given]); return name; };
const names = ['zendrel_none', 'zendrel_three', 'zendrel_empty'];
const core = new Function(...names.map((name) => '_' + name),
  require('fs').readFileSync(process.argv[2], 'utf8') + '\nreturn core;')(...names.map(standIn));
assert.deepStrictEqual(Object.keys(core), names);
assert.ok(Object.isFrozen(core));
assert.strictEqual(core.zendrel_three(7, 8, 9), 'zendrel_three');
assert.strictEqual(core.zendrel_none(), 'zendrel_none');
assert.strictEqual(core.zendrel_empty(), 'zendrel_empty');
assert.throws(() => core.zendrel_three(7, 8), /^TypeError: zendrel_three takes 3 arguments, not 2$/);
assert.throws(() => core.zendrel_three(7, 8, 9, 10), /takes 3 arguments, not 4/);
assert.throws(() => core.zendrel_empty(0), /zendrel_empty takes 0 arguments, not 1/);
assert.deepStrictEqual(calls, [['zendrel_three', [7, 8, 9]], ['zendrel_none', []],
  ['zendrel_empty', []]]);
NODE
        echo "FAILED: the object core written for the module"
        failures=$((failures + 1))
    fi
else
    echo "node is not installed: the object core written for the module is not run"
fi

if [[ $failures -ne 0 ]]; then
    exit 1
fi
echo "The check of the page's core functions holds."
