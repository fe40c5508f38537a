# Cross build for armhf (crossbuild-essential-armhf, libraries as :armhf).
set(TRADEWYN_TRIPLET arm-linux-gnueabihf)
set(TRADEWYN_QEMU_NAME qemu-arm)
set(CMAKE_SYSTEM_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
# GCC notes, for every std::vector of a small struct, that the ABI of such
# arguments changed in GCC 7.1; nothing here links against code that old.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
