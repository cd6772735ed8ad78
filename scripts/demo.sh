#!/usr/bin/env bash
# Builds everything and runs the main job on a generated demo disc: the disc
# tool prints, verifies and extracts it, the recompiler translates its
# main.dol into C++, which is compiled in parallel, linked with the reference
# runtime and run natively. No game data is involved: the demo disc is made by
# the fixture builder around a small PowerPC program (demo/gus.c).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

demo=build/demo
rm -rf "$demo" && mkdir -p "$demo"
image="$demo/Gallant Gus demo.iso"

# The guest program, as the game's compiler would have left it: a DOL.
powerpc-linux-gnu-gcc -mcpu=750 -O2 -ffreestanding -nostdlib -fno-pie -no-pie -static \
  -fno-asynchronous-unwind-tables -Wl,--no-warn-rwx-segments -Wl,--build-id=none \
  -Itests/runtime/guest -T tests/runtime/guest/program.ld -o "$demo/gus.elf" demo/gus.c -lgcc
build/tests/runtime/elf_to_dol "$demo/gus.elf" "$demo/gus.dol"
build/tests/support/make_fixture_disc "$image" --dol "$demo/gus.dol"

run() { printf '\n$'; printf ' %q' "$@"; printf '\n'; "$@"; }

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
run build/recomp/dolxlate "$demo/game_data/sys/main.dol" "$demo/recompiled"

# Compile every generated file at once, link with the reference runtime, run.
printf '\n$ compile %s/recompiled/*.cpp and link with the runtime\n' "$demo"
ls "$demo"/recompiled/*.cpp | xargs -P "$(nproc)" -I{} \
  c++ -std=c++20 -O2 -fwrapv -w -Iruntime/include -c {} -o {}.o
c++ "$demo"/recompiled/*.o build/runtime/libggfq_main.a build/runtime/libggfq_runtime.a \
  build/disc/libgc.a build/platform/libtl_platform.a -o "$demo/TinLantern-Game"
run "$demo/TinLantern-Game" --data "$demo/game_data"
printf '\nDemo output is in %s\n' "$demo"
