#!/bin/sh
# Installs, with apt-get, whatever the builds and tests need and this machine lacks.
set -eu

packages="cmake ninja-build g++ util-linux
googletest libgtest-dev libgmock-dev
g++-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-win32 mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
wine wine64
nlohmann-json3-dev libxml2-utils
clang libclang-rt-14-dev gcovr
libbenchmark-dev rapidjson-dev"

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # shellcheck disable=SC2086
    apt-get install -y -q --no-install-recommends $missing
fi
