# The 32-bit x86 build on a Debian x86-64 machine with multiarch: the same compilers with -m32,
# the i386 libraries and pkg-config files, and nothing from the x86-64 library folders. Not a cross
# build: the programs it makes (the asset tools, the tests) run on the build machine.
# Configure with -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i386-linux-gnu.cmake (scripts/test --i386).
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# Debian's i386 baseline on purpose (x87 arithmetic, no -msse2 -mfpmath=sse): the 32-bit build is
# there to catch exactly the differences such a target shows.
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)

# find_library searches lib/i386-linux-gnu first; these keep the 64-bit copies out altogether.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
