#!/usr/bin/env bash
# Cross-builds the launcher's two libraries for Windows (MinGW-w64) from
# Debian's own source packages of exactly the versions the native build uses:
# SDL2 with what the launcher and the game runtime need (video, events,
# OpenGL, the 2D renderer, joysticks and game controllers with hot-plug) and
# Dear ImGui with its SDL2 and OpenGL 3 back ends. The sources are fetched with apt's
# ordinary tools through a private source list, so the system's apt
# configuration is left alone. Done once per prefix; later runs reuse it.
# Usage: scripts/win-deps.sh PREFIX
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
prefix=$(realpath -m "${1:?usage: win-deps.sh PREFIX}")
sdl_version=2.26.5+dfsg-1
imgui_version=1.86+ds-1
stamp="$prefix/.built-$sdl_version-$imgui_version-game"
[ -f "$stamp" ] && exit 0

work="$prefix/src"
mkdir -p "$work/apt/lists/partial"
echo "deb-src http://deb.debian.org/debian bookworm main" > "$work/apt/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
          -o "Dir::State::Lists=$work/apt/lists" -o "APT::Sandbox::User=root")
if [ ! -d "$work/libsdl2-2.26.5+dfsg" ] || [ ! -d "$work/imgui-1.86+ds" ]; then
  apt-get "${apt_opts[@]}" -qq update
  (cd "$work" && apt-get "${apt_opts[@]}" -qq source "libsdl2=$sdl_version" "imgui=$imgui_version" >/dev/null)
fi

# SDL2: static; video + events + OpenGL for the launcher; the 2D renderer
# (Direct3D, OpenGL and software back ends, SDL picks one at run time) and
# joystick + game-controller input (XInput, DirectInput, raw input, HIDAPI)
# for the game. No audio, haptics, sensors or Vulkan. At -O2, as Debian builds
# it (CMake's Release would be -O3, a tenth more compile time).
cmake -S "$work/libsdl2-2.26.5+dfsg" -B "$work/sdl-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL_AUDIO=OFF -DSDL_JOYSTICK=ON -DSDL_HIDAPI=ON -DSDL_XINPUT=ON -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF \
  -DSDL_POWER=OFF -DSDL_RENDER=ON -DSDL_DIRECTX=ON -DSDL_RENDER_D3D=ON -DSDL_VULKAN=OFF -DSDL_WASAPI=OFF \
  -DSDL_OPENGL=ON -DSDL_OPENGLES=OFF >"$work/sdl-configure.log"
cmake --build "$work/sdl-build" -j "$(nproc)" >"$work/sdl-build.log"
cmake --install "$work/sdl-build" >/dev/null

# Dear ImGui: the core and the two back ends in one static library, as Debian ships it.
imgui="$work/imgui-1.86+ds"
mkdir -p "$work/imgui-build" "$prefix/include/imgui/backends" "$prefix/lib"
# The sources compile side by side, one per processor.
srcs=(imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp imgui_demo.cpp
      backends/imgui_impl_sdl.cpp backends/imgui_impl_opengl3.cpp)
objs=()
for src in "${srcs[@]}"; do objs+=("$work/imgui-build/$(basename "$src" .cpp).o"); done
printf '%s\n' "${srcs[@]}" | xargs -P "$(nproc)" -I{} sh -c \
  'x86_64-w64-mingw32-g++-posix -O2 -I"$1" -I"$2/include/SDL2" -c "$1/$3" -o "$4/$(basename "$3" .cpp).o"' \
  sh "$imgui" "$prefix" {} "$work/imgui-build"
rm -f "$prefix/lib/libimgui.a"
x86_64-w64-mingw32-ar rcs "$prefix/lib/libimgui.a" "${objs[@]}"
cp "$imgui"/imgui.h "$imgui"/imconfig.h "$imgui"/imgui_internal.h "$imgui"/imstb_*.h "$prefix/include/imgui/"
cp "$imgui"/backends/imgui_impl_sdl.h "$imgui"/backends/imgui_impl_opengl3.h "$imgui"/backends/imgui_impl_opengl3_loader.h \
   "$prefix/include/imgui/backends/"
touch "$stamp"
