# Libraries the library links: zlib, the system's MD5 provider and the
# system services of each platform. On Windows everything that is not a
# system DLL is linked statically.
if(WIN32)
  find_library(HSCORE_ZLIB_STATIC NAMES libz.a REQUIRED)
  set(HSCORE_SYSTEM_LIBS ${HSCORE_ZLIB_STATIC} shell32 shlwapi advapi32 user32 rpcrt4)
else()
  find_package(ZLIB REQUIRED)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  set(HSCORE_SYSTEM_LIBS ZLIB::ZLIB OpenSSL::Crypto ${CMAKE_DL_LIBS})
endif()
