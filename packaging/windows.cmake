# The Windows package: cpack -G ZIP in build-win/ makes
# diskregen-VERSION-win64.zip, one folder holding the two programs, a
# README for Windows users (windows/README.txt, in Japanese and English),
# the licence and the manual pages as text (docs/man), every text as
# Notepad reads it (cmake/windows_text.cmake: CR LF, UTF-8 with a
# byte-order mark where it is not ASCII).
include(${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake)
configure_file(windows/README.txt ${CMAKE_CURRENT_BINARY_DIR}/README.utf8.txt @ONLY)
windows_text(${CMAKE_CURRENT_BINARY_DIR}/README.utf8.txt ${CMAKE_CURRENT_BINARY_DIR}/README.txt)
windows_text(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION .)

set(CPACK_PACKAGE_NAME diskregen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME diskregen-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_GENERATOR ZIP)
# The same bytes from every build of one commit: each entry's time is the
# version's date in the changelog, whatever the build's clock, and the ZIP
# is written again by zip -X, in the order of the names and without the
# access and change times that CPack's writer takes from the files.
find_program(DISKREGEN_ZIP zip REQUIRED)
file(STRINGS changelog trailer REGEX "^ -- .*  ")
list(GET trailer 0 newest_trailer)
string(REGEX REPLACE "^ -- .*  (.*)$" "\\1" DISKREGEN_RELEASE_DATE "${newest_trailer}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/zip_times.cmake)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/zip_times.cmake
  "file(GLOB_RECURSE staged LIST_DIRECTORIES true \"\${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*\")\n"
  "execute_process(COMMAND touch -h -d \"${DISKREGEN_RELEASE_DATE}\" \${staged} COMMAND_ERROR_IS_FATAL ANY)\n")
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/zip_again.cmake)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/zip_again.cmake
  "get_filename_component(top \"\${CPACK_TEMPORARY_INSTALL_DIRECTORY}\" DIRECTORY)\n"
  "file(GLOB_RECURSE entries RELATIVE \"\${top}\" \"\${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*\")\n"
  "list(SORT entries)\n"
  "foreach(package \${CPACK_PACKAGE_FILES})\n"
  "  file(REMOVE \"\${package}\")\n"
  "  execute_process(COMMAND \${CMAKE_COMMAND} -E env TZ=UTC ${DISKREGEN_ZIP} -X -D -q -9 \"\${package}\" \${entries}\n"
  "    WORKING_DIRECTORY \"\${top}\" COMMAND_ERROR_IS_FATAL ANY)\n"
  "endforeach()\n")
include(CPack)
