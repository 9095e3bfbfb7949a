# How the project's sources, tests, fuzz targets and file readers are
# registered. Included before lib/ so that every folder can use it.
#
#   kx_pure_sources(SOURCES...)   platform-free sources: kxlib, and the native
#                                 sanitizer/fuzz build (kxlib_pure)
#   kx_win_sources(SOURCES...)    sources that need Windows: kxlib only
#   kx_exact_float(SOURCES...)    bit-exact results in every build: no fused
#                                 multiply-adds
#   kx_pure_test(NAME SOURCES...) tests of platform-free code (native and Wine)
#   kx_win_test(NAME SOURCES...)  tests that need Windows or the device (Wine)
#   kx_fullscreen_tests(NAMES...) those of them that go full screen: a desktop
#                                 of their own, one at a time
#   kx_fuzz_target(NAME SOURCE)   a libFuzzer target (native KX_FUZZ build)
#   kx_reader(NAME ...)           a file reader: see below

set(KX_TEST_BIN ${CMAKE_BINARY_DIR}/tests/bin)

# A Windows program that CTest runs as a test: tools/wine-run --test, which
# may start it a second time when its Wine process dies before it has
# written its result (no other program is ever started twice).
function(kx_test_program target)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR};--test")
  endif()
endfunction()

function(kx_pure_sources)
  target_sources(kx_pure PRIVATE ${ARGN})
endfunction()

function(kx_win_sources)
  if(NOT KX_NATIVE)
    target_sources(kxlib PRIVATE ${ARGN})
  endif()
endfunction()

function(kx_exact_float)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY kx_pure
    PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
endfunction()

function(kx_pure_test name)
  add_executable(${name} ${ARGN})
  if(KX_NATIVE)
    target_link_libraries(${name} PRIVATE kxlib_pure gtest_main kx_flags)
  else()
    target_link_libraries(${name} PRIVATE kxlib kx_test_main kx_flags)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KX_TEST_BIN})
    kx_test_program(${name})
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/lib ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# Each is a program of its own (the library's globals are per process) with
# the test hooks and the library's resources.
function(kx_win_test name)
  if(KX_NATIVE)
    return()
  endif()
  add_executable(${name} ${ARGN} ${PROJECT_SOURCE_DIR}/tests/support/test_hooks.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/log_capture.cpp
                 $<TARGET_OBJECTS:kx_resources>)
  target_link_libraries(${name} PRIVATE kxlib gtest kx_test_main kx_flags)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/lib ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KX_TEST_BIN})
  kx_test_program(${name})
  add_dependencies(${name} kx_test_data)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${KX_TEST_BIN})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()

# A full-screen device is deactivated whenever another program's window takes
# the foreground, and other tests open windows all the time: the tests that go
# full screen run in a Wine environment with an Xvfb display of their own
# (KX_WINE_SEAT, tools/kxtool/wineenv.py), one test program at a time.
function(kx_fullscreen_tests)
  if(NOT KX_NATIVE)
    set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT KX_WINE_SEAT=fullscreen
      RESOURCE_LOCK kx_fullscreen_display)
  endif()
endfunction()

function(kx_fuzz_target name source)
  if(NOT (KX_NATIVE AND KX_FUZZ))
    return()
  endif()
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE kxlib_pure)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/lib ${PROJECT_SOURCE_DIR}/tests)
  # fuzz/run-all runs every *_fuzz in this folder.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# kx_reader(NAME [TEST_SOURCES extra...] [SEEDS sources...])
# A file reader NAME.cpp in the calling lib folder (NAME is "<format>_reader").
# One call builds it into the platform-free library and registers, by
# convention, its tests tests/<same folder>/NAME_test.cpp (natively under the
# sanitizers and under Wine) and its fuzz target fuzz/<format>_fuzz.cpp. With
# SEEDS, <format>_fuzz_seeds (built from those sources, KX_SEED_FORMAT set to
# "<format>") writes seed files from the project's writers before each run.
function(kx_reader name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "TEST_SOURCES;SEEDS")
  string(REGEX REPLACE "_reader$" "" format ${name})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/lib ${CMAKE_CURRENT_SOURCE_DIR})
  set(test ${PROJECT_SOURCE_DIR}/tests/${folder}/${name}_test.cpp)
  set(fuzz ${PROJECT_SOURCE_DIR}/fuzz/${format}_fuzz.cpp)
  foreach(required ${test} ${fuzz})
    if(NOT EXISTS ${required})
      message(FATAL_ERROR "reader ${name}: ${required} is missing")
    endif()
  endforeach()
  kx_pure_sources(${name}.cpp)
  kx_pure_test(${name}_test ${test} ${arg_TEST_SOURCES})
  kx_fuzz_target(${format}_fuzz ${fuzz})
  if(arg_SEEDS AND KX_NATIVE AND KX_FUZZ)
    add_executable(${format}_fuzz_seeds ${arg_SEEDS})
    target_compile_definitions(${format}_fuzz_seeds PRIVATE KX_SEED_FORMAT="${format}")
    target_include_directories(${format}_fuzz_seeds PRIVATE ${PROJECT_SOURCE_DIR}/lib ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${format}_fuzz_seeds PRIVATE kx_flags)
    set_target_properties(${format}_fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endif()
endfunction()
