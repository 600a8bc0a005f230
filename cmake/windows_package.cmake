# The Windows package: `cpack -G ZIP` in the build directory makes
# valdrix-X.Y.Z-win64.zip with valdrix.exe, the README, the manual as
# text, the licence and the sample definition file, all at the top of the
# archive.
install(TARGETS valdrix RUNTIME DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)

# The manual page set as plain text with groff on the building machine.
find_program(VALDRIX_GROFF groff)
find_program(VALDRIX_COL col)
if(VALDRIX_GROFF AND VALDRIX_COL)
  set(VALDRIX_MANUAL_TEXT ${CMAKE_BINARY_DIR}/valdrix.txt)
  add_custom_command(OUTPUT ${VALDRIX_MANUAL_TEXT}
    COMMAND sh -c "\"$0\" -man -Tascii \"$1\" | \"$2\" -bx > \"$3\"" ${VALDRIX_GROFF} ${CMAKE_SOURCE_DIR}/doc/valdrix.1
            ${VALDRIX_COL} ${VALDRIX_MANUAL_TEXT}
    DEPENDS ${CMAKE_SOURCE_DIR}/doc/valdrix.1
    VERBATIM
    COMMENT "Setting the manual as text")
  add_custom_target(manual_text ALL DEPENDS ${VALDRIX_MANUAL_TEXT})
  install(FILES ${VALDRIX_MANUAL_TEXT} DESTINATION .)
else()
  message(WARNING "groff or col not found: the package has no manual")
endif()
foreach(file LICENSE examples/SELVADON.DEF)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${file})
    install(FILES ${CMAKE_SOURCE_DIR}/${file} DESTINATION .)
  endif()
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME valdrix)
set(CPACK_PACKAGE_VENDOR Valdrix)
set(CPACK_PACKAGE_FILE_NAME valdrix-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
