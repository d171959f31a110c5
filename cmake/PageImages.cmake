# The images of the pages: the folder KRHSImages beside the library file,
# where the page templates address them ("file:///%APP_PATH%/KRHSImages/").
# The build copies it next to the built library and the install step puts it
# beside the installed one.
file(GLOB HSCORE_PAGE_IMAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/KRHSImages/*)
add_custom_command(TARGET HScoreDll POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:HScoreDll>/KRHSImages
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${HSCORE_PAGE_IMAGES}
          $<TARGET_FILE_DIR:HScoreDll>/KRHSImages
  COMMENT "Page images beside the library"
  VERBATIM)
if(WIN32)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/KRHSImages DESTINATION bin)
else()
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/KRHSImages DESTINATION lib)
endif()
