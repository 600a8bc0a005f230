# The Windows build (cross-built with mingw-w64, see mingw-w64-x86_64.cmake):
# the program's logic with the Windows console machine and the Windows file
# layer, valdrix.exe, the test programs (run under Wine when it is there)
# and the ZIP package. Included from CMakeLists.txt, which stops after it.

# The program's logic and the Windows machine: every source of src/ but
# the POSIX terminal (of terminal/, only the windows_* files and the
# shell's position after the run, which the console shares) and the POSIX
# file layer (of file/, only the definition file's shared part and the
# windows_* and win32_* files); and of base/, the names shown by the
# Windows rule (windows_visible_name) instead of the terminal's.
file(GLOB_RECURSE VALDRIX_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
list(REMOVE_ITEM VALDRIX_SOURCES ${CMAKE_SOURCE_DIR}/src/main.cpp ${CMAKE_SOURCE_DIR}/src/main_windows.cpp
     ${CMAKE_SOURCE_DIR}/src/base/visible_name.cpp)
list(FILTER VALDRIX_SOURCES EXCLUDE REGEX "/src/terminal/[^/]*$")
list(FILTER VALDRIX_SOURCES EXCLUDE REGEX "/src/file/[^/]*$")
# The script face's streams: the Windows ones (windows_script_streams).
list(FILTER VALDRIX_SOURCES EXCLUDE REGEX "/src/script/posix_[^/]*$")
file(GLOB VALDRIX_WINDOWS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/terminal/windows_*.cpp
     ${CMAKE_SOURCE_DIR}/src/file/windows_*.cpp ${CMAKE_SOURCE_DIR}/src/file/win32_*.cpp)
list(APPEND VALDRIX_SOURCES ${VALDRIX_WINDOWS_SOURCES} ${CMAKE_SOURCE_DIR}/src/terminal/shell_position.cpp
     ${CMAKE_SOURCE_DIR}/src/file/definition_file.cpp ${CMAKE_SOURCE_DIR}/src/file/kept_edits.cpp)
add_library(valdrix_core STATIC ${VALDRIX_SOURCES})
target_include_directories(valdrix_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
# The wide API throughout; <windows.h> without its min and max macros.
# The Windows C library names no hangup signal; the scripted machine and
# the run's ending still speak of it (a console that goes away ends a run
# as SIGTERM does).
target_compile_definitions(valdrix_core PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX SIGHUP=1)
# The file layer opens and renames files within a directory held open
# (ntdll's NtCreateFile and NtSetInformationFile) and reads their security
# (advapi32); the script face takes its words with CommandLineToArgvW
# (shell32).
target_link_libraries(valdrix_core PUBLIC ntdll advapi32 shell32)

add_executable(valdrix src/main_windows.cpp)
target_link_libraries(valdrix PRIVATE valdrix_core)
set_target_properties(valdrix PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The console driver the end-to-end tests run valdrix.exe through (in a
# console of its own, its keys written in and its cells read back); not
# part of the package.
add_executable(console_driver ${CMAKE_SOURCE_DIR}/tools/windows/console_driver/console_driver.cpp)
target_link_options(console_driver PRIVATE -municode)
set_target_properties(console_driver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

find_package(Threads REQUIRED)

include(CTest)
if(BUILD_TESTING)
  if(CMAKE_CROSSCOMPILING AND EXISTS /usr/src/googletest/CMakeLists.txt)
    # GoogleTest from its sources (Debian's libgtest-dev ships them), built
    # by the cross compiler.
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest QUIET)
    if(NOT GTest_FOUND)
      message(FATAL_ERROR "GoogleTest was not found, which the tests need. On Debian: apt-get install libgtest-dev "
              "(its sources, built by the cross compiler); or configure with -DBUILD_TESTING=OFF to build "
              "valdrix.exe alone")
    endif()
  endif()
  include(GoogleTest)

  # The tests that hold on Windows: the scripted machine's whole sessions,
  # the screen, the editor, the start-up and the run's endings, the
  # definition file through the Windows file layer, the console's key and
  # cell rules. Not those of the terminal, of the POSIX file layer, nor
  # those that run the built program in a terminal (tools/windows/ci.sh
  # runs valdrix.exe under Wine in tmux from a Linux build).
  set(VALDRIX_POSIX_TESTS base/visible_name_test file/definition_file_test file/kept_copy_test file/kept_edits_test
                          file/save_calls_test file/walk_step_test pc/cp437_test)
  list(TRANSFORM VALDRIX_POSIX_TESTS REPLACE "(.+)" "${CMAKE_SOURCE_DIR}/tests/\\1.cpp")
  # Under Wine every file operation costs many times more.
  set(VALDRIX_TEST_TIMEOUT 300)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(VALDRIX_TEST_TIMEOUT 1500)
  endif()
  foreach(name pc base screen file run editor terminal script)
    file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
    list(REMOVE_ITEM test_sources ${VALDRIX_POSIX_TESTS})
    if(name STREQUAL "terminal")
      list(FILTER test_sources INCLUDE REGEX "/windows_[^/]*$")
    endif()
    if(NOT test_sources)
      continue()
    endif()
    add_executable(test_${name} ${test_sources})
    target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(test_${name} PRIVATE valdrix_core GTest::gtest GTest::gtest_main Threads::Threads)
    target_compile_definitions(test_${name} PRIVATE VALDRIX_BINARY="$<TARGET_FILE:valdrix>"
                               VALDRIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
                         PROPERTIES TIMEOUT ${VALDRIX_TEST_TIMEOUT} LABELS unit)
  endforeach()
endif()

# The package: `cpack -G ZIP` in the build directory makes
# valdrix-X.Y.Z-win64.zip.
include(${CMAKE_SOURCE_DIR}/cmake/windows_package.cmake)
