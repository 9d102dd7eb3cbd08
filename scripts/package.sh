#!/usr/bin/env bash
# Makes the release packages with CPack, in BUILD_DIR/packages (default build-package/packages):
#
#   zendrel_VERSION_ARCH.deb                    the Debian package: /usr/bin/zendrel, the manual
#                                               page, the completions for bash, zsh and fish, the
#                                               browser page under /usr/share/zendrel/web (where
#                                               it could be built), README, examples, copyright
#                                               and changelog under /usr/share/doc/zendrel;
#                                               checked with lintian
#   zendrel-VERSION-linux-ARCH.tar.gz           the same tree for any Linux, the binary linked
#                                               statically; unpack it and put its bin/ on PATH
#   zendrel-VERSION-windows-x86_64.zip          the Windows build (mingw-w64, the toolchain of
#                                               scripts/cross.sh): bin/zendrel.exe and the rest
#
# As root it then installs the Debian package, runs the bundled example from the installed files,
# checks where the manual page and the completions are, and removes the package again
# (tests/install/check_debian_package.sh); not when a zendrel package is installed already.
#
#   scripts/package.sh [--no-web] [--no-windows] [--no-install-test]
#
# --no-web leaves the browser page out (it needs emscripten; WEB_BUILD_DIR names a build of it to
# bring up to date, default BUILD_DIR/web); --no-windows makes no zip. As root
# the Debian packages the steps need are installed; as another user they are named. Packages a
# step cannot make for want of its tools are named at the end, and the script fails: each is
# part of the release.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${BUILD_DIR:-$root/build-package}
# shellcheck source=build-common.sh
source "$root/scripts/build-common.sh"
web=1 windows=1 install_test=1
for argument in "$@"; do
    case $argument in
    --no-web) web=0 ;;
    --no-windows) windows=0 ;;
    --no-install-test) install_test=0 ;;
    *)
        echo "usage: scripts/package.sh [--no-web] [--no-windows] [--no-install-test]" >&2
        exit 2
        ;;
    esac
done
packages=$out/packages
rm -rf "$packages"
mkdir -p "$packages"
version=$(sed -n -e 's/^project(zendrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
missing=""

# The Debian changelog names the version being packaged.
changelog_version=$(sed -n -e '1s/^zendrel (\([^)]*\)).*/\1/p' "$root/packaging/debian/changelog")
if [[ $changelog_version != "$version" ]]; then
    echo "packaging/debian/changelog begins with version '$changelog_version', the project is $version:" \
        "add an entry for $version" >&2
    exit 1
fi

"$root/scripts/ensure-packages.sh" cmake g++ make gzip dpkg-dev lintian unzip

# The browser page, built with emscripten (scripts/web.sh).
web_dir=""
if [[ $web -eq 1 ]]; then
    echo "== the browser page"
    web_build=${WEB_BUILD_DIR:-$out/web}
    if "$root/scripts/web.sh" "$web_build" >"$out/web.log" 2>&1; then
        web_dir=$web_build/web
    else
        tail -n 20 "$out/web.log"
        missing="$missing the browser page (scripts/web.sh failed; log: $out/web.log);"
    fi
fi

# The Debian package, built with all of Debian's hardening flags (dpkg-buildflags).
echo "== the Debian package"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
configure_and_build "$out/debian" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DZENDREL_BUILD_TESTS=OFF -DZENDREL_DEBIAN_LAYOUT=ON -DCMAKE_INSTALL_PREFIX=/usr \
    -DZENDREL_WEB_DIR="$web_dir" >"$out/debian.log"
(cd "$out/debian" && cpack -G DEB -B "$packages" >>"$out/debian.log")
deb=$packages/zendrel_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || { echo "cpack made no $deb" >&2; exit 1; }
rm -rf "$packages/_CPack_Packages"
echo "$(basename "$deb"): $(dpkg-deb -c "$deb" | wc -l | tr -d ' ') entries"
# lintian: every tag of every level, information and pedantic ones included, fails the package.
if ! lintian --info --display-info --pedantic --fail-on error,warning,info,pedantic "$deb"; then
    echo "lintian found fault with $(basename "$deb")" >&2
    exit 1
fi
echo "lintian: no tag"

# The tarball: the same tree with the binary linked statically, so that it runs on any Linux.
echo "== the tarball for any Linux"
configure_and_build "$out/linux" -DCMAKE_BUILD_TYPE=Release -DZENDREL_BUILD_TESTS=OFF \
    -DZENDREL_DEBIAN_LAYOUT=ON -DCMAKE_EXE_LINKER_FLAGS=-static \
    -DZENDREL_WEB_DIR="$web_dir" >"$out/linux.log"
(cd "$out/linux" && cpack -G TGZ -B "$packages" >>"$out/linux.log")
rm -rf "$packages/_CPack_Packages"
tarball=$(ls "$packages"/zendrel-"$version"-linux-*.tar.gz)
# Unpacked, its binary runs the bundled example as the e2e case does.
unpacked=$out/tarball-check
rm -rf "$unpacked"
mkdir -p "$unpacked/run"
tar -xzf "$tarball" -C "$unpacked"
top=$unpacked/$(basename "$tarball" .tar.gz)
example=$root/tests/e2e/cases/bundled_examples
cp "$top/share/doc/zendrel/examples/main.obj" "$top/share/doc/zendrel/examples/lib.obj" "$unpacked/run/"
(cd "$unpacked/run" && "$top/bin/zendrel" main.obj lib.obj -a 1000 </dev/null >stdout.txt)
cmp "$example/expected_stdout" "$unpacked/run/stdout.txt"
cmp "$example/expected_outfile" "$unpacked/run/outfile"
[[ -f $top/share/man/man1/zendrel.1.gz ]] || { echo "the tarball has no manual page" >&2; exit 1; }
echo "$(basename "$tarball"): unpacked, its binary runs the bundled example as the e2e case does"

# The zip for Windows, with the cross toolchain of scripts/cross.sh.
if [[ $windows -eq 1 ]]; then
    echo "== the zip for Windows"
    if "$root/scripts/ensure-packages.sh" g++-mingw-w64-x86-64-posix &&
        command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
        configure_and_build "$out/windows" \
            --toolchain "$root/cmake/toolchains/mingw-w64-posix.cmake" -DCMAKE_BUILD_TYPE=Release \
            -DZENDREL_BUILD_TESTS=OFF -DZENDREL_WEB_DIR="$web_dir" >"$out/windows.log"
        (cd "$out/windows" && cpack -G ZIP -B "$packages" >>"$out/windows.log")
        rm -rf "$packages/_CPack_Packages"
        zip=$packages/zendrel-$version-windows-x86_64.zip
        # (scripts/cross.sh runs this build's tests and the bundled example under wine.)
        unzip -l "$zip" | grep -q " zendrel-$version-windows-x86_64/bin/zendrel.exe\$" ||
            { echo "$(basename "$zip") holds no bin/zendrel.exe" >&2; exit 1; }
        echo "$(basename "$zip"): bin/zendrel.exe and the rest"
    else
        missing="$missing the zip for Windows (no x86_64-w64-mingw32-g++-posix);"
    fi
fi

if [[ $install_test -eq 1 ]]; then
    echo "== the Debian package installed, used and removed"
    status=0
    bash "$root/tests/install/check_debian_package.sh" "$deb" "$root" || status=$?
    if [[ $status -eq 77 ]]; then
        echo "(the install test was skipped)"
    elif [[ $status -ne 0 ]]; then
        exit 1
    fi
fi

echo "== the packages, in $packages"
(cd "$packages" && ls -l)
if [[ -n $missing ]]; then
    echo "not made:${missing%;}" >&2
    exit 1
fi
