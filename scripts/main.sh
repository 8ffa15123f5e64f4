#!/bin/sh
# The main job: builds the Windows build and shows, under Wine, how the extension classifies a
# few sample selections of real files.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

sh scripts/install-dependencies.sh
. "$root/scripts/wine-session.sh"

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target selection_demo
start_wine
wine build/windows/demo/selection_demo.exe </dev/null
