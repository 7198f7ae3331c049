# ze.exe for the Windows console, cross-built with mingw-w64
# (cmake/toolchains/mingw64.cmake), and the unit tests for it.
add_executable(ze src/platform/windows/console_main.cpp)
target_link_libraries(ze PRIVATE zecore)
# wmain for the command line in UTF-16; the C and C++ runtimes and winpthreads
# linked in, so that the program needs no DLL beyond Windows' own; stripped,
# what it never calls left out, and no time of the build in its header, so
# that the same sources give the same bytes.
target_link_options(ze PRIVATE -municode -static -s -Wl,--gc-sections -Wl,--no-insert-timestamp)
target_compile_options(zecore PRIVATE -ffunction-sections -fdata-sections)
target_compile_options(ze PRIVATE -ffunction-sections -fdata-sections)

if(NOT ZE_TESTS)
  return()
endif()

# GoogleTest from its sources (Debian's googletest package), built with the
# same compiler; its own code is not held to the project's warnings.
set(ZE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${ZE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS -w)

add_library(ze_scripted STATIC EXCLUDE_FROM_ALL tests/support/scripted_platform.cpp)
target_include_directories(ze_scripted PUBLIC tests)
target_link_libraries(ze_scripted PUBLIC zecore)

# Every in-process test but those of the Unix terminal and of libvterm, run
# under Wine by the native build's tests (tests/windows/).
file(GLOB_RECURSE ZE_WINDOWS_UNIT_TESTS CONFIGURE_DEPENDS
  tests/control/*.cpp tests/engine/*.cpp tests/screen/*.cpp tests/console/*.cpp
  tests/platform/*.cpp tests/support/*.cpp)
list(FILTER ZE_WINDOWS_UNIT_TESTS EXCLUDE REGEX
  "/tests/(support/scripted_platform|control/program_start_test|platform/(calibration|output_conversion|terminal_events|terminal_session|terminal_locale)_test)\\.cpp$")
add_executable(ze_tests ${ZE_WINDOWS_UNIT_TESTS})
target_include_directories(ze_tests PRIVATE tests)
target_link_libraries(ze_tests PRIVATE ze_scripted gtest gtest_main)
target_link_options(ze_tests PRIVATE -static)
target_compile_definitions(ze_tests PRIVATE ZE_BINARY="ze.exe" ZE_VERSION="${PROJECT_VERSION}")
# GCC 12 warns wrongly of overlapping copies in libstdc++ (GCC bug 105651).
target_compile_options(ze_tests PRIVATE -Wno-restrict)
