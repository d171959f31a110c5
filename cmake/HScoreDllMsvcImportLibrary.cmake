# Part of the CMake package of the Windows HScoreDll, installed beside
# HScoreDllConfig.cmake, which includes it. A game built by MSVC or clang-cl
# links through HScoreDll.lib, the import library of MSVC-style linkers
# (link.exe, lld-link), instead of mingw's libHScoreDll.dll.a, which they
# refuse.
if(TARGET HScoreDll::HScoreDll AND
   (MSVC OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC"))
  # This file lies in <libdir>/cmake/HScoreDll, the import library in <libdir>.
  get_filename_component(_hscore_msvc_implib "${CMAKE_CURRENT_LIST_DIR}/../../HScoreDll.lib" ABSOLUTE)
  if(NOT EXISTS "${_hscore_msvc_implib}")
    message(FATAL_ERROR "HScoreDll: ${_hscore_msvc_implib}, the import library for MSVC, is missing")
  endif()
  get_target_property(_hscore_configs HScoreDll::HScoreDll IMPORTED_CONFIGURATIONS)
  foreach(_hscore_config IN LISTS _hscore_configs)
    set_property(TARGET HScoreDll::HScoreDll PROPERTY IMPORTED_IMPLIB_${_hscore_config} "${_hscore_msvc_implib}")
  endforeach()
  set_property(TARGET HScoreDll::HScoreDll PROPERTY IMPORTED_IMPLIB "${_hscore_msvc_implib}")
  unset(_hscore_configs)
  unset(_hscore_config)
  unset(_hscore_msvc_implib)
endif()
