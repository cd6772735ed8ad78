#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Usage: scripts/deps.sh [build|test]
set -euo pipefail
kind=${1:-test}

# The native build: its tests, fixtures and benchmarks use the reference codecs,
# the PowerPC cross tools (guest programs) and qemu (to compare against);
# ccache for the build kit that compiles through it; under the virtual
# display, the X fonts SDL's message box draws with and xwininfo, which finds
# that box by its title; Boost.Context, the runtime's fibers (its static
# library goes into the kit, so players need no Boost).
packages=(build-essential cmake ninja-build pkg-config libgtest-dev zlib1g-dev
          libzstd-dev liblzma-dev libbz2-dev libdeflate-dev libssl-dev openssl
          binutils-powerpc-linux-gnu gcc-powerpc-linux-gnu qemu-user
          libsdl2-dev libimgui-dev libcurl4-openssl-dev ca-certificates woff2
          xvfb xauth xdotool xfonts-base x11-utils python3 ccache
          libboost-context-dev)
# The full test run adds clang (fuzzers, sanitizer runtimes) and the Windows build under wine.
if [ "$kind" = test ]; then
  packages+=(clang libclang-rt-14-dev g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64)
fi

missing=()
# The fonts come from the npm registry: any node with npm will do.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
