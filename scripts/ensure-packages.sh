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
echo "Installing ${missing[*]}..."
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
