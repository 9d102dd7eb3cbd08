#!/usr/bin/env bash
# Builds zendrel for the platforms its users have besides this one and checks each against the
# native build:
#
#   libcxx         clang++ with LLVM's libc++ (the C++ library of macOS)
#   aarch64        64-bit ARM Linux, run under qemu-user
#   s390x          IBM Z Linux, big-endian, run under qemu-user
#   windows-posix  64-bit Windows, mingw-w64 with the posix thread model, run under wine
#   windows-win32  the same with the win32 thread model
#
# For each target: a build with its tests (GoogleTest built from /usr/src/googletest with the
# target's compiler), every CTest test through the target's emulator (unit, end-to-end, install
# and README checks), then the reports of the bundled examples and of the benchmark's 1x program
# (made by the natively built generator), compared byte for byte with the native build's. On
# Windows also ten runs in a row in one folder, each of which must replace outfile and leave no
# temporary file.
#
#   scripts/cross.sh [TARGET...]       (default: all of them)
#
# As root it installs the Debian packages a target needs; as another user it names them, and the
# targets that lack them are not run. The summary says which targets passed, which failed and
# which could not be run, and why. Exit status 1 when a target that ran failed, else 0.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${BUILD_DIR:-$root/build-cross}
# shellcheck source=build-common.sh
source "$root/scripts/build-common.sh"
jobs=$(nproc)
gtest_source=/usr/src/googletest
all_targets="libcxx aarch64 s390x windows-posix windows-win32"
targets=${*:-$all_targets}

toolchain_of() {
    case $1 in
    libcxx) echo clang-libcxx ;;
    aarch64) echo aarch64-linux-gnu ;;
    s390x) echo s390x-linux-gnu ;;
    windows-posix) echo mingw-w64-posix ;;
    windows-win32) echo mingw-w64-win32 ;;
    *) return 1 ;;
    esac
}
packages_of() {
    case $1 in
    libcxx) echo clang libc++-14-dev libc++abi-14-dev ;;
    aarch64) echo g++-aarch64-linux-gnu qemu-user ;;
    s390x) echo g++-s390x-linux-gnu qemu-user ;;
    windows-posix) echo g++-mingw-w64-x86-64-posix wine wine64 ;;
    windows-win32) echo g++-mingw-w64-x86-64-win32 wine wine64 ;;
    esac
}
# The programs a target's build and run need, whatever installed them.
commands_of() {
    case $1 in
    libcxx) echo clang++ ;;
    aarch64) echo aarch64-linux-gnu-g++ qemu-aarch64 ;;
    s390x) echo s390x-linux-gnu-g++ qemu-s390x ;;
    windows-posix) echo x86_64-w64-mingw32-g++-posix wine ;;
    windows-win32) echo x86_64-w64-mingw32-g++-win32 wine ;;
    esac
}
missing_packages() {
    command -v dpkg-query >/dev/null 2>&1 || return 0
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            echo "$package"
    done
}

for target in $targets; do
    toolchain_of "$target" >/dev/null || {
        echo "unknown target '$target'; the targets are: $all_targets" >&2
        exit 2
    }
done

# What every target needs, the native build among it.
"$root/scripts/ensure-packages.sh" cmake g++ make googletest groff-base

# The packages of the targets, installed in one go as root; otherwise named.
declare_not_run() { eval "not_run_$(echo "$1" | tr - _)=\$2"; }
reason_not_run() { eval "echo \"\${not_run_$(echo "$1" | tr - _):-}\""; }
wanted=""
for target in $targets; do
    missing=$(missing_packages $(packages_of "$target") | tr '\n' ' ')
    if [[ -n $missing ]]; then
        if [[ $(id -u) -eq 0 ]]; then
            wanted="$wanted $missing"
        else
            declare_not_run "$target" "packages missing: ${missing% } (install them as root)"
        fi
    fi
done
if [[ -n $wanted ]]; then
    wanted=$(echo "$wanted" | tr ' ' '\n' | sort -u | tr '\n' ' ')
    echo "Installing ${wanted% }..."
    if ! { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        $wanted >/dev/null; }; then
        echo "apt-get could not install every package; the targets that lack one are not run"
    fi
fi
for target in $targets; do
    [[ -n $(reason_not_run "$target") ]] && continue
    for command in $(commands_of "$target"); do
        if ! command -v "$command" >/dev/null 2>&1; then
            declare_not_run "$target" "no $command on this machine (packages: $(packages_of "$target"))"
            break
        fi
    done
    if [[ -z $(reason_not_run "$target") && ! -f $gtest_source/CMakeLists.txt ]]; then
        declare_not_run "$target" "no GoogleTest sources in $gtest_source (package googletest)"
    fi
done

mkdir -p "$out"
log_dir=$out/logs
mkdir -p "$log_dir"

# wine keeps its own prefix here and one server for all runs, ended on exit.
export WINEPREFIX=$out/wine-prefix WINEDEBUG=-all
wine_started=0
stop_wine() { [[ $wine_started -eq 1 ]] && wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT

# The native build: the loader whose reports are the reference, and the benchmark's generator.
echo "== native build (the reference)"
native=$out/native
configure_and_build --show "$native" -DCMAKE_BUILD_TYPE=Release -DZENDREL_BUILD_TESTS=OFF \
    -DZENDREL_BUILD_BENCH=ON --target zendrel zendrel_generate >"$log_dir/native.log"

# The programs whose reports are compared, each a folder of object files and an args file.
programs=$out/programs
rm -rf "$programs"
mkdir -p "$programs/examples" "$programs/bench-1x"
cp "$root"/examples/*.obj "$programs/examples/"
printf 'main.obj\nlib.obj\n-a\n1000\n' >"$programs/examples/args"
(cd "$programs/bench-1x" && "$native/bench/zendrel_generate" 1 . >generated.txt)
{
    tail -n +2 "$programs/bench-1x/generated.txt" | sed -e 's:^\./::'
    echo "-a"
    sed -n -e '1s/.* from \([0-9A-F]*\)$/\1/p' "$programs/bench-1x/generated.txt"
} >"$programs/bench-1x/args"
rm "$programs/bench-1x/generated.txt"

# run_program WRAPPER BINARY PROGRAM FOLDER: runs the loader on a program's files in FOLDER.
run_program() {
    local wrapper=$1 binary=$2 program=$3 folder=$4 arguments=()
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "$programs/$program"/*.obj "$folder/"
    while IFS= read -r line; do
        arguments+=("$line")
    done <"$programs/$program/args"
    # shellcheck disable=SC2086
    (cd "$folder" && $wrapper "$binary" "${arguments[@]}" </dev/null >stdout)
}
for program in examples bench-1x; do
    run_program "" "$native/zendrel" "$program" "$out/reference/$program"
done

# check_target TARGET: builds, tests and compares one target; its output goes to its log.
check_target() {
    local target=$1 build=$out/$1 wrapper binary program
    configure_and_build --show "$build" \
        --toolchain "$root/cmake/toolchains/$(toolchain_of "$target").cmake" \
        -DCMAKE_BUILD_TYPE=Release -DZENDREL_GTEST_SOURCE="$gtest_source" || return 1
    # The emulator the build runs its programs through (tests/CMakeLists.txt writes it down).
    wrapper=$(cat "$build/tests/run_wrapper.txt")
    binary=$build/zendrel
    [[ -f $binary.exe ]] && binary=$binary.exe
    # Under wine the check of the emitted programs is some five hundred starts of the loader, and
    # wine now and then fails one of them on its own (see below): it runs natively and under qemu.
    local skip=()
    [[ $binary == *.exe ]] && skip=(-E '^e2e[.]emitted_programs_load_again$')
    if ! ctest --test-dir "$build" -j"$jobs" --output-on-failure ${skip[@]+"${skip[@]}"}; then
        # wine itself now and then fails as a process exits (its loader asserts in _dl_fini, or
        # it hangs) after the test has passed; on Windows the tests that failed run once more,
        # and the summary names them.
        [[ $binary == *.exe ]] || return 1
        echo "rerun under wine:" $(sed -e 's/^[0-9]*://' "$build/Testing/Temporary/LastTestsFailed.log")
        ctest --test-dir "$build" --rerun-failed --output-on-failure || return 1
    fi
    for program in examples bench-1x; do
        run_program "$wrapper" "$binary" "$program" "$build/compare/$program" || {
            echo "the run on $program failed"
            return 1
        }
        for file in stdout outfile; do
            cmp "$out/reference/$program/$file" "$build/compare/$program/$file" || {
                echo "$program: $file differs from the native build's"
                return 1
            }
        done
        echo "$program: console output and outfile are the native build's, byte for byte"
    done
    if [[ $binary == *.exe ]]; then
        check_runs_in_a_row "$wrapper" "$binary" "$build/compare/ten-runs" || return 1
        check_only_system_dlls "$binary" || return 1
    fi
}

# check_only_system_dlls EXE: the program needs no DLL of the toolchain (libstdc++, libgcc,
# libwinpthread), only those every Windows has, so that it runs on a machine without mingw-w64.
check_only_system_dlls() {
    local dlls foreign
    dlls=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n -e 's/^[[:space:]]*DLL Name: //p')
    foreign=$(echo "$dlls" | grep -v -i -x -e kernel32.dll -e msvcrt.dll -e 'api-ms-win-.*' \
        -e ucrtbase.dll -e advapi32.dll -e user32.dll -e ws2_32.dll || true)
    if [[ -n $foreign ]]; then
        echo "$(basename "$1") needs DLLs that only a toolchain has:" $foreign
        return 1
    fi
    echo "$(basename "$1") imports only system DLLs:" $dlls
}

# check_runs_in_a_row WRAPPER BINARY FOLDER: ten runs in one folder, the start address changing
# each time, so that each report differs from the one before; each must replace outfile.
check_runs_in_a_row() {
    local wrapper=$1 binary=$2 folder=$3 run address expected left
    rm -rf "$folder" "$folder-reference"
    mkdir -p "$folder" "$folder-reference"
    cp "$root"/examples/main.obj "$root"/examples/lib.obj "$folder/"
    cp "$root"/examples/main.obj "$root"/examples/lib.obj "$folder-reference/"
    for run in 1 2 3 4 5 6 7 8 9 10; do
        address=$(printf '%X' $((0x1000 * run)))
        (cd "$folder-reference" &&
            "$native/zendrel" main.obj lib.obj -a "$address" </dev/null >/dev/null &&
            mv outfile "outfile.$run")
        # wine itself now and then fails to start or end a process (see the tests above): a run
        # that fails is run once more, and the log says so.
        local attempt
        for attempt in 1 2; do
            # shellcheck disable=SC2086
            if (cd "$folder" && $wrapper "$binary" main.obj lib.obj -a "$address" </dev/null \
                >stdout.txt 2>stderr.txt); then
                break
            fi
            echo "run $run of 10 in one folder failed (attempt $attempt):"
            cat "$folder/stdout.txt" "$folder/stderr.txt"
            [[ $attempt -eq 1 ]] || return 1
        done
        expected=$folder-reference/outfile.$run
        cmp "$expected" "$folder/outfile" || {
            echo "run $run of 10 in one folder did not replace outfile with its report"
            return 1
        }
    done
    left=$(cd "$folder" && ls -A |
        grep -v -x -e main.obj -e lib.obj -e outfile -e stdout.txt -e stderr.txt || true)
    if [[ -n $left ]]; then
        echo "ten runs in one folder left files behind: $left"
        return 1
    fi
    echo "ten runs in a row in one folder: each replaced outfile, no temporary file left"
}

results=""
failed=0

for target in $targets; do
    reason=$(reason_not_run "$target")
    if [[ -n $reason ]]; then
        results="$results$(printf '%-14s not run: %s' "$target" "$reason")"$'\n'
        continue
    fi
    if [[ $target == windows-* && $wine_started -eq 0 ]]; then
        # The server first, so that the services wineboot starts stay up for every test.
        wineserver -p >/dev/null 2>&1 || true
        wineboot -i >/dev/null 2>&1 || true
        wine_started=1
    fi
    echo "== $target"
    target_start=$SECONDS
    if check_target "$target" >"$log_dir/$target.log" 2>&1; then
        grep -E '^(examples|bench-1x|ten runs|zendrel.exe|rerun under wine)|tests passed|\(Skipped\)$' \
            "$log_dir/$target.log" | sed -e 's/^[[:space:]]*/   /'
        results="$results$(printf '%-14s passed (%d s)' "$target" $((SECONDS - target_start)))"$'\n'
    else
        tail -n 40 "$log_dir/$target.log"
        results="$results$(printf '%-14s FAILED (log: %s)' "$target" "$log_dir/$target.log")"$'\n'
        failed=1
    fi
done

echo
echo "== cross-platform summary ($SECONDS s in all; logs in $log_dir)"
printf '%s' "$results"
exit "$failed"
