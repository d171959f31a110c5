# The images of the pages: the folder KRHSImages beside the library file,
# where the page templates address them ("file:///%APP_PATH%/KRHSImages/").
# Every build brings the copy next to the built library up to date
# (cmake/Install.cmake says where the install step puts the folder).
file(GLOB HSCORE_PAGE_IMAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/KRHSImages/*)
add_custom_target(hscore_page_images ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:HScoreDll>/KRHSImages
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${HSCORE_PAGE_IMAGES}
          $<TARGET_FILE_DIR:HScoreDll>/KRHSImages
  DEPENDS ${HSCORE_PAGE_IMAGES}
  COMMENT "Page images beside the library"
  VERBATIM)
