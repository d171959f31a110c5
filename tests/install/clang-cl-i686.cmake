# A 32-bit Windows build as MSVC builds it (clang-cl.cmake).
set(CMAKE_SYSTEM_PROCESSOR X86)
set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
include(${CMAKE_CURRENT_LIST_DIR}/clang-cl.cmake)
