# Common compile settings and the helper that turns a subsystem folder into
# one static library plus one GoogleTest executable.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(FLACPP REQUIRED IMPORTED_TARGET flac++)
pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# Paths inside objects and debug info relative to the source tree, so that a
# clone in another folder hits the same ccache entries.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)

# DSP constants must reproduce: no fast-math, no fused multiply-add contraction.
add_compile_options(-ffp-contract=off -fno-fast-math)

# Fuzz configuration (clang only): every library is instrumented for libFuzzer
# and the sanitizers; each <folder>/fuzz/*.cpp becomes a fuzz_<name> program.
if(NIMBRA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(fuzzers)
endif()

if(NIMBRA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

set(NIMBRA_WARNINGS -Wall -Wextra)

# nimbra_subsystem(<target> [DEPS <libs...>] [TEST_DEPS <libs...>] [TEST_SOURCES <files...>]
#                  [TEST_LABELS <labels...>])
# Builds every *.cpp of the current folder into the static library <target>
# and every tests/*.cpp (plus TEST_SOURCES, e.g. shared test support from
# foundation/testing/) into <target>_tests, registered with ctest.
function(nimbra_subsystem target)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;TEST_SOURCES;TEST_LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(NOT sources)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${NIMBRA_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY NIMBRA_LIBS ${target})

  if(NIMBRA_FUZZ)
    file(GLOB fuzz_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp")
    foreach(src IN LISTS fuzz_sources)
      get_filename_component(name ${src} NAME_WE)
      add_executable(fuzz_${name} ${src})
      target_link_libraries(fuzz_${name} PRIVATE ${target})
      target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
      add_dependencies(fuzzers fuzz_${name})
    endforeach()
  endif()

  if(NIMBRA_TESTS)
    file(GLOB test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
    if(test_sources)
      add_executable(${target}_tests ${test_sources} ${ARG_TEST_SOURCES})
      target_compile_options(${target}_tests PRIVATE ${NIMBRA_WARNINGS})
      target_compile_definitions(${target}_tests PRIVATE
        NIMBRA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        NIMBRA_BUILD_DIR="${PROJECT_BINARY_DIR}")
      target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gtest GTest::gtest_main)
      set(test_properties TIMEOUT 600)
      if(ARG_TEST_LABELS)
        list(APPEND test_properties LABELS ${ARG_TEST_LABELS})
      endif()
      gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests
        PROPERTIES ${test_properties})
    endif()
  endif()
endfunction()
