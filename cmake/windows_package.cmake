# The Windows package: `cpack -G ZIP` in the build directory makes
# valdrix-X.Y.Z-win64.zip with valdrix.exe, a README.txt and the manual
# valdrix.txt written for Windows (doc/windows/, given the version and CR LF
# line ends here), the licence and the sample definition file, all at the
# top of the archive.
install(TARGETS valdrix RUNTIME DESTINATION .)
set(VALDRIX_WINDOWS_TEXTS ${CMAKE_BINARY_DIR}/windows_texts)
foreach(text README.txt valdrix.txt)
  configure_file(${CMAKE_SOURCE_DIR}/doc/windows/${text} ${VALDRIX_WINDOWS_TEXTS}/${text} @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${VALDRIX_WINDOWS_TEXTS}/${text} DESTINATION .)
endforeach()
# The licence as Windows' editors show it, CR LF too.
configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${VALDRIX_WINDOWS_TEXTS}/LICENSE @ONLY NEWLINE_STYLE CRLF)
install(FILES ${VALDRIX_WINDOWS_TEXTS}/LICENSE DESTINATION .)
# The sample's bytes are the file format's own (CR LF already).
install(FILES ${CMAKE_SOURCE_DIR}/examples/SELVADON.DEF DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME valdrix)
set(CPACK_PACKAGE_VENDOR Valdrix)
set(CPACK_PACKAGE_FILE_NAME valdrix-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
