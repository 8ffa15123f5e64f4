#!/bin/sh
# Builds the x64 release archive from a clean tree: the mingw-w64 build of the DLL in a build
# folder made afresh, then the archive with cpack (cmake/release-archive.cmake), checked as its
# tests check it: the layout from a table, SHA256SUMS (also with sha256sum -c), the third-party
# notices against the DLL's link map, and the DLL and the whole archive against a second build of
# the same tree in another folder.
#
# Usage: sh scripts/release.sh
# The archive lands in build/release/. ZPT_RELEASE_TAG, when set (the release workflow sets it to
# the tag), must be v<major>.<minor>.<patch> of project(VERSION); CHANGELOG.md's newest section
# must be that release, dated, and its [Unreleased] section empty. ZPT_JOBS limits the build's jobs.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${ZPT_JOBS:-$(nproc)}

sh scripts/install-dependencies.sh

version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
if [ -z "$version" ]; then
    echo "release.sh: no project(VERSION) in CMakeLists.txt" >&2
    exit 1
fi
# The tag, and the changelog's newest section and its empty [Unreleased] (cmake/check-release.cmake).
# ZPT_RELEASE_PREVIEW=1 rehearses the release between releases (the CI's Linux job): the
# changelog's gaps are warnings then. The release workflow never sets it.
preview=OFF
[ "${ZPT_RELEASE_PREVIEW:-}" = 1 ] && preview=ON
if ! cmake -D "VERSION=$version" -D CHANGELOG=CHANGELOG.md -D "TAG=${ZPT_RELEASE_TAG:-}" \
    -D "PREVIEW=$preview" -P cmake/check-release.cmake; then
    echo "release.sh: $version is not ready to release; nothing was built" >&2
    exit 1
fi

# An archive of one commit: nothing in the tree that the commit does not hold.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    changes=$(git status --porcelain)
    if [ -n "$changes" ]; then
        echo "release.sh: the tree has changes that are not committed:" >&2
        echo "$changes" >&2
        exit 1
    fi
    commit=$(git rev-parse HEAD)
else
    commit="(not a git checkout: the tree as it is)"
fi

build=$root/build/release-x64
echo "Building $version for x64 from $commit in $build..."
rm -rf "$build"
cmake --preset windows -B "$build" -DZPT_BUILD_TESTS=OFF -DZPT_BUILD_BENCHMARKS=OFF \
    -DZPT_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
cpack --config "$build/CPackConfig.cmake" -B "$build/archive" >/dev/null

name=ZanforPdfTools.ShellExtension-$version-x64
archive=$build/archive/$name.zip
cmake -D "ARCHIVE=$archive" -D ARCH=x64 -D TOOLCHAIN=mingw -D "WORK_DIR=$build/extracted" \
    -P tests/release/check_archive.cmake
(cd "$build/extracted/$name" && sha256sum --check --quiet SHA256SUMS) && echo "ok: sha256sum -c SHA256SUMS"
cmake -D "MAP=$build/dll/ZanforPdfTools.ShellExtension.map" -D NOTICES=THIRD-PARTY-NOTICES.txt \
    -D RECEIVER=tools/reference_receiver -P tests/release/check_notices.cmake
sh tests/dll/check_reproducible.sh "$root" "$build/second-build" Ninja Release \
    x86_64-w64-mingw32-objdump "$build/extracted/$name/ZanforPdfTools.ShellExtension.dll"
sh tests/release/check_archive_reproducible.sh cpack "$root" "$archive" "$build/second-build" \
    "$build/second-archive"

mkdir -p build/release
cp "$archive" build/release/
echo
echo "build/release/$name.zip, from $commit:"
(cd build/release && sha256sum "$name.zip")
grep ' ZanforPdfTools.ShellExtension.dll$' "$build/extracted/$name/SHA256SUMS"
