# The Windows build's check of the platform method names catches a method
# named like a macro of <windows.h>, and passes the interface as it is.
#
#   cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<scratch> -DCXX=<i686-w64-mingw32-g++> -P platform_method_names.cmake
cmake_minimum_required(VERSION 3.25)
set(_check ${SOURCE_DIR}/cmake/PlatformNameCheck.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# Each case: a name, the interface headers (separated by commas), and the
# error the check must give (empty: it must compile).
file(WRITE ${WORK_DIR}/delete_file.h
     "class P {\npublic:\n    virtual bool DeleteFile(const char* path) = 0;\n    virtual void Sleep(unsigned ms) = 0;\n};\n")
file(WRITE ${WORK_DIR}/get_user_name.h
     "class S {\n    bool GetUserName(char* out, int size) override;\n};\n")
set(_cases
    "interface|${SOURCE_DIR}/platform/platform.h,${SOURCE_DIR}/platform/system_services.h|"
    "DeleteFile|${WORK_DIR}/delete_file.h|the platform method DeleteFile is a macro"
    "GetUserName|${WORK_DIR}/get_user_name.h|the platform method GetUserName is a macro")

foreach(_case IN LISTS _cases)
  string(REPLACE "|" ";" _fields "${_case}")
  list(GET _fields 0 _name)
  list(GET _fields 1 _headers_text)
  list(GET _fields 2 _expected)
  string(REPLACE "," ";" _headers "${_headers_text}")
  set(_source ${WORK_DIR}/${_name}.cpp)
  execute_process(COMMAND ${CMAKE_COMMAND} -DOUTPUT=${_source} "-DHEADERS=${_headers}"
                          -DMINIMUM_NAMES=1 -P ${_check}
                  RESULT_VARIABLE _written)
  if(NOT _written EQUAL 0)
    message(FATAL_ERROR "${_name}: the check was not written")
  endif()
  execute_process(COMMAND ${CXX} -std=c++17 -fsyntax-only -I${SOURCE_DIR} ${_source}
                  RESULT_VARIABLE _compiled ERROR_VARIABLE _errors OUTPUT_QUIET)
  if(_expected STREQUAL "")
    if(NOT _compiled EQUAL 0)
      message(FATAL_ERROR "${_name}: the check fails on names that are no macro:\n${_errors}")
    endif()
  elseif(_compiled EQUAL 0 OR NOT _errors MATCHES "${_expected}")
    message(FATAL_ERROR "${_name}: expected the error \"${_expected}\", got:\n${_errors}")
  endif()
endforeach()
