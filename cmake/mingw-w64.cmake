# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-building for 64-bit Windows with Debian's mingw-w64, the g++ with POSIX threads (its
# std::thread and std::mutex), linked statically: the .exe files need no DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(kirsa_mingw_target x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${kirsa_mingw_target}-gcc-posix)
set(CMAKE_CXX_COMPILER ${kirsa_mingw_target}-g++-posix)
set(CMAKE_RC_COMPILER ${kirsa_mingw_target}-windres)
# Headers and libraries from the target's tree only; programs (the build's tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${kirsa_mingw_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
