#!/bin/sh
# Line and branch coverage of src/ from the host tests: builds the host-coverage preset, runs
# its tests and reports with gcovr (text summary on the terminal, HTML under
# build/host-coverage/coverage/).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if ! command -v gcovr >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends gcovr
fi

cmake --preset host-coverage
cmake --build --preset host-coverage -j "$(nproc)"
find build/host-coverage -name '*.gcda' -delete
ctest --preset host-coverage -j "$(nproc)"

mkdir -p build/host-coverage/coverage
# The simulation is the tests' platform, not the product: it is left out. Branches that only
# the compiler made (exception clean-up) are left out as well.
gcovr --root "$root" --object-directory build/host-coverage \
    --filter "$root/src/" --exclude "$root/src/platform/sim/" \
    --exclude-throw-branches --exclude-unreachable-branches \
    --html-details build/host-coverage/coverage/index.html \
    --txt build/host-coverage/coverage/summary.txt --print-summary
cat build/host-coverage/coverage/summary.txt
