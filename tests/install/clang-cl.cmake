# A Windows build as MSVC builds it, with LLVM's stand-ins: clang-cl for
# cl.exe and lld-link for link.exe, for the target that the including
# toolchain file set (clang-cl-i686.cmake, clang-cl-x86_64.cmake). There
# are no MSVC libraries or SDK here, so the compiler checks only compile (a
# static library), and what is linked brings everything it needs
# (msvc_game/).
set(CMAKE_SYSTEM_NAME Windows)
find_program(CMAKE_C_COMPILER NAMES clang-cl clang-cl-14 REQUIRED)
find_program(CMAKE_LINKER NAMES lld-link lld-link-14 REQUIRED)
find_program(CMAKE_AR NAMES llvm-lib llvm-lib-14 REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES llvm-rc llvm-rc-14)
find_program(CMAKE_MT NAMES llvm-mt llvm-mt-14)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
