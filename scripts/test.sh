#!/bin/sh
# Builds both builds from scratch if needed and runs every test: the host build natively, the
# Windows build under Wine.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

sh scripts/install-dependencies.sh
. "$root/scripts/wine-session.sh"

jobs=$(nproc)

echo "== Host build (Linux, simulated platform)"
cmake --preset host -DZPT_BUILD_TESTS=ON
cmake --build --preset host -j "$jobs"
ctest --preset host -j "$jobs"

echo "== Windows build (mingw-w64, under Wine)"
cmake --preset windows -DZPT_BUILD_TESTS=ON
cmake --build --preset windows -j "$jobs"
start_wine
ctest --preset windows -j "$jobs"
