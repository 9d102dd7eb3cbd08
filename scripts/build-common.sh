# shellcheck shell=bash
# The configure and build steps that the scripts under scripts/ and bench/ share. Sourced:
#
#   source "$root/scripts/build-common.sh"
#   configure_and_build BUILD_DIR [CMAKE_ARGUMENT...] [--target TARGET...]
#
# Every configure passes ZENDREL_WERROR (default OFF: .ci/run sets it to ON, so that a compiler
# warning in the project's own code fails CI) with the script's own CMake arguments after it; the
# generator is CMake's choice, or CMAKE_GENERATOR's when that is set. Every build runs
# CMAKE_BUILD_PARALLEL_LEVEL jobs when that is set, else one a processor. The configure step's
# output is left out, the build's shown: a script that wants neither sends the call's standard
# output to /dev/null. Each function returns the status of the step that failed, or 0.
# Written for bash 3.2 as well.

zendrel_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The number of jobs a build runs.
zendrel_build_jobs() {
    if [[ -n ${CMAKE_BUILD_PARALLEL_LEVEL:-} ]]; then
        echo "$CMAKE_BUILD_PARALLEL_LEVEL"
    else
        nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2
    fi
}

# zendrel_configure [--launcher COMMAND] [--show] BUILD_DIR [CMAKE_ARGUMENT...]
# Configures BUILD_DIR from the project's sources. --launcher puts COMMAND (one word, such as
# emcmake) before cmake; --show keeps CMake's output on standard output.
zendrel_configure() {
    local launcher=() show=0 build_dir configure_command
    while [[ $# -gt 0 ]]; do
        case $1 in
        --launcher)
            launcher=("$2")
            shift 2
            ;;
        --show)
            show=1
            shift
            ;;
        *) break ;;
        esac
    done
    build_dir=$1
    shift
    configure_command=(${launcher[@]+"${launcher[@]}"} cmake -S "$zendrel_root" -B "$build_dir"
        -DZENDREL_WERROR="${ZENDREL_WERROR:-OFF}" "$@")
    if [[ $show -eq 1 ]]; then
        "${configure_command[@]}" || return
    else
        "${configure_command[@]}" >/dev/null || return
    fi
}

# zendrel_build BUILD_DIR [TARGET...]
# Builds the TARGETs of BUILD_DIR (all of them when none is named).
zendrel_build() {
    local build_dir=$1
    shift
    local target_options=()
    if [[ $# -gt 0 ]]; then
        target_options=(--target "$@")
    fi
    cmake --build "$build_dir" -j "$(zendrel_build_jobs)" \
        ${target_options[@]+"${target_options[@]}"} || return
}

# configure_and_build [--launcher COMMAND] [--show] BUILD_DIR [CMAKE_ARGUMENT...] [--target TARGET...]
# Both steps: the CMake arguments up to --target, the targets after it.
configure_and_build() {
    local step_options=()
    while [[ $# -gt 0 && ($1 == --launcher || $1 == --show) ]]; do
        if [[ $1 == --launcher ]]; then
            step_options+=("$1" "$2")
            shift 2
        else
            step_options+=("$1")
            shift
        fi
    done
    local build_dir=$1
    shift
    local cmake_arguments=()
    while [[ $# -gt 0 && $1 != --target ]]; do
        cmake_arguments+=("$1")
        shift
    done
    if [[ $# -gt 0 ]]; then
        shift # the targets follow
    fi
    zendrel_configure ${step_options[@]+"${step_options[@]}"} "$build_dir" \
        ${cmake_arguments[@]+"${cmake_arguments[@]}"} || return
    zendrel_build "$build_dir" "$@" || return
}
