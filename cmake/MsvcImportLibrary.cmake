# HScoreDll.lib: the import library for MSVC-style linkers (link.exe,
# lld-link), beside HScoreDll.dll in the build tree. Those linkers take
# neither the mingw import library libHScoreDll.dll.a nor the .def, so it is
# written from exports/HScoreDll.def by llvm-dlltool for the DLL's machine:
# for i386 each name gets the leading underscore of a __cdecl function (the
# symbol _KRHScoreInit), for x86-64 none (KRHScoreInit); either imports the
# undecorated name with its ordinal as hint.
find_program(HSCORE_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED
             DOC "llvm-dlltool, which writes the MSVC import library (Debian package llvm)")
set(HSCORE_MSVC_IMPORT_LIBRARY ${CMAKE_BINARY_DIR}/HScoreDll.lib)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_hs_dlltool_machine i386:x86-64)
else()
  set(_hs_dlltool_machine i386)
endif()
add_custom_command(OUTPUT ${HSCORE_MSVC_IMPORT_LIBRARY}
  COMMAND ${HSCORE_LLVM_DLLTOOL} -m ${_hs_dlltool_machine} -d ${CMAKE_SOURCE_DIR}/exports/HScoreDll.def
          -l ${HSCORE_MSVC_IMPORT_LIBRARY}
  DEPENDS ${CMAKE_SOURCE_DIR}/exports/HScoreDll.def
  COMMENT "MSVC import library HScoreDll.lib"
  VERBATIM)
add_custom_target(hscore_msvc_import_library ALL DEPENDS ${HSCORE_MSVC_IMPORT_LIBRARY})
