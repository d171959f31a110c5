# cmake -DINPUT=FILE -DOUTPUT=FILE.gz -P GzipFile.cmake: FILE compressed
# with gzip (level 9), as Debian keeps manual pages and changelogs.
get_filename_component(_folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${_folder})
file(ARCHIVE_CREATE OUTPUT ${OUTPUT} PATHS ${INPUT} FORMAT raw COMPRESSION GZip COMPRESSION_LEVEL 9)
