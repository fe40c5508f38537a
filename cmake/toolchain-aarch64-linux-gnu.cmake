# Cross build for arm64 (crossbuild-essential-arm64, libraries as :arm64).
set(TRADEWYN_TRIPLET aarch64-linux-gnu)
set(TRADEWYN_QEMU_NAME qemu-aarch64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
