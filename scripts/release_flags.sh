# The native product build's CMake settings, shared by the scripts that
# configure build/: the level the product ships at (-O2), without debug
# information, which nothing here reads and which costs a third of every
# test file's compile time.
release=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG")
