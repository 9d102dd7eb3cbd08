#!/usr/bin/env bash
# Checks that a report announced with "Done." survives a power cut. On an ext4 file system in a
# loop-mounted image file: a first report is written and synced; a second run, on a program that
# fills memory (a report of some 3 MB), ends; at once the file system is shut down without
# writing back anything it still holds in memory, as a power cut would (xfs_io's shutdown without
# -f). Mounted again, the file system must hold the second report exactly, and no other file.
#
# Needs root, loop devices and xfs_io (Debian package xfsprogs, installed when missing). Where it
# cannot run it says why and exits 0.
#
#   scripts/power-cut.sh            (BUILD_DIR: the build folder, default build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# shellcheck source=build-common.sh
source "$root/scripts/build-common.sh"
skip() {
    echo "power-cut check not run: $*"
    exit 0
}
[[ $(uname -s) == Linux ]] || skip "it needs Linux (loop devices, ext4)"
[[ $(id -u) -eq 0 ]] || skip "it needs root to mount a file system image"
"$root/scripts/ensure-packages.sh" cmake g++ make e2fsprogs xfsprogs util-linux ||
    skip "packages are missing"
for tool in mkfs.ext4 mount umount xfs_io; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is missing"
done
configure_and_build "$build" --target zendrel >/dev/null
zendrel=$build/zendrel

work=$(mktemp -d)
mnt=$work/mnt
cleanup() {
    cd /
    mountpoint -q "$mnt" 2>/dev/null && umount "$mnt"
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$mnt" "$work/expected"

# A small program for the first report, and one that fills memory from 0 for the second: one
# section of F0000 bytes, all of it stored by text records of 30 bytes.
printf 'HSMALL 000000000003\nT00000003ABCDEF\nE\n' >"$work/small.obj"
awk 'BEGIN {
    print "HLARGE 0000000F0000"
    bytes = ""
    for (i = 0; i < 30; i++) bytes = bytes sprintf("%02X", (i * 7) % 256)
    for (address = 0; address < 983040; address += 30) {
        count = 983040 - address < 30 ? 983040 - address : 30
        printf "T%06X%02X%s\n", address, count, substr(bytes, 1, 2 * count)
    }
    print "E000000"
}' >"$work/large.obj"
(cd "$work/expected" && "$zendrel" "$work/large.obj" -a 0 >/dev/null)

truncate -s 256M "$work/fs.img"
mkfs.ext4 -q -F "$work/fs.img"
mount -o loop "$work/fs.img" "$mnt" 2>/dev/null || skip "a loop device cannot be mounted here"

cd "$mnt"
"$zendrel" "$work/small.obj" -a 0 >/dev/null
sync
"$zendrel" "$work/large.obj" -a 0 >"$work/console"
grep -qx 'Done.' "$work/console" || { cat "$work/console"; echo "FAIL: the second run failed"; exit 1; }
xfs_io -x -c shutdown "$mnt"
cd /
umount "$mnt"
mount -o loop "$work/fs.img" "$mnt"

failed=0
if ! cmp -s "$mnt/outfile" "$work/expected/outfile"; then
    echo "FAIL: after the power cut outfile holds $(stat -c %s "$mnt/outfile" 2>/dev/null || echo no) bytes, not the $(stat -c %s "$work/expected/outfile") of the report announced with Done."
    failed=1
fi
left=$(cd "$mnt" && find . -mindepth 1 -maxdepth 1 ! -name outfile ! -name lost+found)
if [[ -n $left ]]; then
    echo "FAIL: files left beside outfile: $left"
    failed=1
fi
[[ $failed -eq 0 ]] && echo "power cut: outfile is the report announced with Done. ($(stat -c %s "$mnt/outfile") bytes)"
exit "$failed"
