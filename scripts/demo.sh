#!/usr/bin/env bash
# Builds everything and runs the main job on a generated demo disc: the disc
# tool prints, verifies and extracts it, and the recompiler translates its
# main.dol. No game data is involved: the fixture builder makes the disc.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

demo=build/demo
rm -rf "$demo" && mkdir -p "$demo"
image="$demo/Gallant Gus demo.iso"
build/tests/support/make_fixture_disc "$image"

run() { printf '\n$ %s\n' "$*"; "$@"; }

run build/tools/discutil/discutil info "$image"
# No list yet: a good dump that is not listed is recognised but unverified.
run build/tools/discutil/discutil verify "$image" "$demo/known_dumps.txt"

# List this image's digest as a known good dump, then verify again.
sha1=$(build/tools/discutil/discutil verify "$image" 2>/dev/null | awk '$1 == "sha1" {print $3}')
id=$(build/tools/discutil/discutil info "$image" | awk 'NR == 1 {print $2}')
printf '# id|sha1|label\n%s|%s|Demo disc (generated)\n' "$id" "$sha1" > "$demo/known_dumps.txt"
run build/tools/discutil/discutil verify "$image" "$demo/known_dumps.txt"

run build/tools/discutil/discutil extract "$image" "$demo/game_data"
run build/tools/discutil/discutil dol "$demo/game_data/sys/main.dol"
if [ -x build/recomp/dolxlate ]; then
  run build/recomp/dolxlate "$demo/game_data/sys/main.dol" "$demo/recompiled"
fi
printf '\nDemo output is in %s\n' "$demo"
