# shellcheck shell=bash
# How a case folder is read (see run_case.sh for what it holds), for run_case.sh and for the
# checks that run every case again their own ways (check_emitted_programs.sh,
# tests/json/check_schema.sh). Sourced; written for bash 3.2 as well.

# A case sees no library search path from the environment but the one its setup exports.
unset ZENDREL_LIBRARY_PATH

# Sets the array case_arguments to the case's command-line arguments: one per line of its args
# file, an empty line an empty argument.
read_case_arguments() { # CASE_DIR
    local line
    case_arguments=()
    if [[ -s $1/args ]]; then
        while IFS= read -r line || [[ -n $line ]]; do
            case_arguments+=("$line")
        done <"$1/args"
    fi
}

# The file the case types at the console: its stdin, or /dev/null.
case_stdin() { # CASE_DIR
    if [[ -f $1/stdin ]]; then
        echo "$1/stdin"
    else
        echo /dev/null
    fi
}

# Whether the case's setup runs the loader its own way (it defines run_loader).
case_runs_its_own_loader() { # CASE_DIR
    [[ -f $1/setup ]] && grep -q run_loader "$1/setup"
}

# Whether BINARY, a Windows program (*.exe), skips the case, which needs a Unix system.
case_needs_unix() { # CASE_DIR BINARY
    [[ -f $1/unix_only && $2 == *.exe ]]
}

# Runs COMMAND... in FOLDER, made afresh from the case's in/ and set up by its setup (a FIFO's
# writer serves one run), with the case's standard input; the console goes to FOLDER/.console,
# standard error nowhere. A setup's skip_case ends it with status 77.
run_in_case_folder() { # CASE_DIR FOLDER COMMAND...
    local case_dir=$1 folder=$2
    shift 2
    rm -rf "$folder"
    mkdir "$folder"
    if [[ -d $case_dir/in ]]; then
        cp -R "$case_dir/in/." "$folder/"
    fi
    (
        cd "$folder" || exit 1
        skip_case() { exit 77; }
        if [[ -f $case_dir/setup ]]; then
            # shellcheck disable=SC1091
            source "$case_dir/setup"
        fi
        "$@" <"$(case_stdin "$case_dir")" >.console 2>/dev/null
    )
}
