# Cross build for armhf (Debian's arm-linux-gnueabihf toolchain, crossbuild-essential-armhf),
# with the target's libraries from Debian's multiarch packages
# (libtelnet-dev:armhf and the like). Test programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
# The target's headers and libraries live in the host's own tree under
# multiarch folders, so search it, but never run the host's programs from it.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
find_program(TRADEWYN_QEMU qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TRADEWYN_QEMU})
# GCC notes, for every std::vector of a small struct, that the ABI of such
# arguments changed in GCC 7.1; nothing here links against code that old.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
