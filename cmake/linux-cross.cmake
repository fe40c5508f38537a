# Shared by the ARM toolchain files: Debian's cross toolchain for
# TRADEWYN_TRIPLET, with the target's libraries from Debian's multiarch
# packages (libtelnet-dev:arm64 and the like). Test programs run under
# qemu-user, as TRADEWYN_QEMU_NAME.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TRADEWYN_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TRADEWYN_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TRADEWYN_TRIPLET})
# The target's headers and libraries live in the host's own tree under
# multiarch folders, so search it, but never run the host's programs from it.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${TRADEWYN_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
find_program(TRADEWYN_QEMU ${TRADEWYN_QEMU_NAME} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TRADEWYN_QEMU})
