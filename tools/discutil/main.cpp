// discutil: prints, verifies and extracts GameCube disc images, lists DOLs.
#include <cstdio>

#include "platform/platform.h"
#include "tools/discutil/commands.h"

int main(int argc, char** argv) { return run_discutil(platform::utf8_arguments(argc, argv), stdout, stderr); }
