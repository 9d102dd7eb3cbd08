#!/usr/bin/env bash
# Installs the Debian packages named on the command line that this machine lacks. On a machine
# without dpkg nothing is checked: the build itself then says what is missing.
set -euo pipefail
command -v dpkg-query >/dev/null 2>&1 || exit 0
missing=()
for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
if [[ $(id -u) -ne 0 ]]; then
    echo "Please install these packages first: ${missing[*]}" >&2
    exit 1
fi
# Another apt or dpkg (an install, or the machine's own unattended updates) may hold the package
# manager's locks: wait for them, up to five minutes, rather than fail after every test passed.
# apt waits for the dpkg lock itself with DPkg::Lock::Timeout; the lists' lock it does not wait
# for everywhere, so a run that could not get a lock is tried again until the time is up.
lock_wait=${ZENDREL_APT_LOCK_WAIT:-300}
apt_waiting() {
    local deadline=$((SECONDS + lock_wait)) output status
    while :; do
        status=0
        output=$(DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" 2>&1) ||
            status=$?
        if [[ $status -eq 0 ]]; then
            return 0
        fi
        if ! grep -q 'Could not get lock\|Unable to acquire the dpkg frontend lock\|Unable to lock' \
            <<<"$output" || [[ $SECONDS -ge $deadline ]]; then
            printf '%s\n' "$output" >&2
            return "$status"
        fi
        echo "The package manager is busy (another apt or dpkg holds its lock); waiting..." >&2
        sleep 5
    done
}
echo "Installing ${missing[*]}..."
apt_waiting update -qq
apt_waiting install -y -qq "${missing[@]}" >/dev/null
