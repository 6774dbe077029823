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

# Link with LLVM's linker where it is installed (package lld): the test programs are large and
# linked in every configuration, and it links them in under half the time of the default linker.
option(NIMBRA_USE_LLD "Link with ld.lld when it is installed" ON)
if(NIMBRA_USE_LLD)
  find_program(NIMBRA_LLD ld.lld)
  if(NIMBRA_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Paths inside objects and debug info relative to the source tree, so that a
# clone in another folder hits the same ccache entries.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)

# DSP constants must reproduce: no fast-math, no fused multiply-add contraction.
add_compile_options(-ffp-contract=off -fno-fast-math)

# The ASan+UBSan build, and the fuzz build (clang only) on the same flags: each <folder>/fuzz/*.cpp
# becomes a fuzz_<name> program, and every library is instrumented for libFuzzer's coverage as well,
# except those that no fuzz program's input reaches (NO_FUZZ_COVERAGE): these compile exactly as in
# the ASan+UBSan build, which the compiler cache then serves.
if(NIMBRA_SANITIZE OR NIMBRA_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(NIMBRA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_custom_target(fuzzers)
endif()

# ThreadSanitizer configuration: the target threaded_tests builds the test
# executables that hold threaded tests (see nimbra_subsystem). It compiles at -O1 (after the build
# type's level, so it wins): a quarter less compile than -O2, and every access is still instrumented.
if(NIMBRA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=thread)
endif()
add_custom_target(threaded_tests)

set(NIMBRA_WARNINGS -Wall -Wextra)

# Optimised builds compile the test programs' own sources at -O0 with Clang (the scripts' compiler),
# at -O1 with GCC and at -Og in the ThreadSanitizer build (after the build type's -O2, so it wins):
# with Clang, -O0 takes about a third of -Og's time and the suites run no slower; with GCC -O1 takes
# about three quarters of -O2's. Every check stays, and the libraries under test keep the build
# type's optimisation.
set(NIMBRA_TEST_OPTIMIZATION "")
if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
  if(NIMBRA_TSAN)
    set(NIMBRA_TEST_OPTIMIZATION -Og)
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(NIMBRA_TEST_OPTIMIZATION -O0)
  else()
    set(NIMBRA_TEST_OPTIMIZATION -O1)
  endif()
endif()

# _nimbra_optimized_test_sources(<sources...>): test helpers that do the heavy arithmetic of many tests
# (transforms, signal analysis) compile at the build type's optimisation, each on its own, instead of
# at NIMBRA_TEST_OPTIMIZATION: at -O0 under the sanitizers such a helper took most of its tests' time.
# Relative paths name files of the calling folder.
function(_nimbra_optimized_test_sources)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
  string(REGEX MATCH "-O[0-9sz]" level "${CMAKE_CXX_FLAGS_${type}}")
  if(NOT ARGN OR NOT NIMBRA_TEST_OPTIMIZATION OR NOT level)
    return()
  endif()
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS ${level} SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Unity build: each library and test program compiles its sources in batches, one translation unit
# per batch, so that the standard, GoogleTest and shared project headers are parsed once per batch
# instead of once per file. Generated data tables (large files) stay on their own.
option(NIMBRA_UNITY_BUILD "Compile the sources of each library and test program in batches" OFF)
set(NIMBRA_UNITY_BATCH_SIZE 32 CACHE STRING "Most sources to a unity batch")
set(NIMBRA_UNITY_MAX_FILE_SIZE 100000 CACHE STRING "Sources larger than this (bytes) compile on their own")

# The names a source declares at file scope (its helpers in anonymous namespaces, file statics,
# types, constants and enumerators), read from the lines that start in the first column and from
# enumerator lines; members defined out of class (Class::name) are left out. Two sources that
# declare the same name never share a batch.
function(_nimbra_file_scope_names src out)
  file(STRINGS "${src}" lines REGEX "^([A-Za-z_]|    [A-Za-z_][A-Za-z0-9_]* *(=[^=;]*)?,? *(//.*)?$)")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^    ([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_1})
      continue()
    endif()
    if(line MATCHES "^template *<[^>]*> *(.*)$")
      set(line "${CMAKE_MATCH_1}")
    endif()
    if(line MATCHES "^(TEST|TYPED_TEST|INSTANTIATE_|REGISTER_|namespace|using namespace|static_assert|template|extern \"C\")")
      continue()
    endif()
    if(line MATCHES "^(enum class|enum struct) +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_2})
    elseif(line MATCHES "^(struct|class|enum|union) +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_2})
      if(CMAKE_MATCH_1 STREQUAL "enum" AND line MATCHES "{(.*)")
        string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]* *[,}=]" enumerators "${CMAKE_MATCH_1}")
        foreach(enumerator IN LISTS enumerators)
          string(REGEX REPLACE " *[,}=]$" "" enumerator "${enumerator}")
          list(APPEND names ${enumerator})
        endforeach()
      endif()
    elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*) *=")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "(::)?([A-Za-z_][A-Za-z0-9_]*) *[[=({;]")
      set(scope "${CMAKE_MATCH_1}")
      set(name "${CMAKE_MATCH_2}")
      if(NOT scope AND NOT name MATCHES "^(operator|main|return|if|for|while|switch|sizeof|decltype|alignas)$")
        list(APPEND names ${name})
        # Further declarators of the same declaration: "int a = 0, b = 1".
        string(REGEX MATCHALL ", *[A-Za-z_][A-Za-z0-9_]* *=[^=]" more "${line}")
        foreach(declarator IN LISTS more)
          string(REGEX REPLACE "^, *([A-Za-z_][A-Za-z0-9_]*).*$" "\\1" declarator "${declarator}")
          list(APPEND names ${declarator})
        endforeach()
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(FILTER names EXCLUDE REGEX "^(else|break|continue|return|default|do|try|public|private|protected|true|false|nullptr)$")
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# nimbra_unity(<target>) turns on the unity build for <target> when NIMBRA_UNITY_BUILD is on: its
# sources go into batches of at most NIMBRA_UNITY_BATCH_SIZE, each source into the first batch that
# declares none of its file-scope names. A source with SKIP_UNITY_BUILD_INCLUSION compiles alone.
function(nimbra_unity target)
  if(NOT NIMBRA_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A test fixture in an anonymous namespace is fine in its own source; GCC warns about it once the
  # source is included into a batch.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  get_target_property(sources ${target} SOURCES)
  set(batches 0)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.cpp$" OR NOT EXISTS "${src}")
      continue()
    endif()
    get_source_file_property(skip "${src}" SKIP_UNITY_BUILD_INCLUSION)
    file(SIZE "${src}" size)
    if(skip OR size GREATER NIMBRA_UNITY_MAX_FILE_SIZE)
      continue()
    endif()
    _nimbra_file_scope_names("${src}" names)
    set(taken "")
    foreach(name IN LISTS names)
      list(APPEND taken ${_in_${name}})
    endforeach()
    set(batch 0)
    while(batch LESS batches AND (batch IN_LIST taken OR _count_${batch} GREATER_EQUAL NIMBRA_UNITY_BATCH_SIZE))
      math(EXPR batch "${batch} + 1")
    endwhile()
    if(batch EQUAL batches)
      math(EXPR batches "${batches} + 1")
      set(_count_${batch} 0)
    endif()
    math(EXPR _count_${batch} "${_count_${batch}} + 1")
    foreach(name IN LISTS names)
      list(APPEND _in_${name} ${batch})
    endforeach()
    set_source_files_properties("${src}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${target}_${batch}")
  endforeach()
endfunction()

# Debug information of RelWithDebInfo objects: "full" (-g) for debugging at a desk, "lines" (line
# tables only) for the CI builds, where it serves the sanitizers' and crash stacks and costs far
# less to compile and link. The generated code is the same either way.
set(NIMBRA_DEBUG_INFO "full" CACHE STRING "Debug information in RelWithDebInfo builds: full or lines")
set_property(CACHE NIMBRA_DEBUG_INFO PROPERTY STRINGS full lines)
if(NIMBRA_DEBUG_INFO STREQUAL "lines")
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-g[0-9]?( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
endif()

# nimbra_third_party_objects(<target>): in the ASan+UBSan and fuzz builds, a third-party library (the JUCE
# modules, the VST 3 SDK's base classes) compiles without the sanitizers (with the same compiler as
# the plain build, the compiler cache serves the objects that build made): under the sanitizers the
# JUCE modules alone cost about three times their plain compile. Our code and every
# call it makes into them stay instrumented; allocations everywhere still go through the sanitizer.
# The ThreadSanitizer build keeps them instrumented (uninstrumented locking gives false reports).
function(nimbra_third_party_objects target)
  if(NOT NIMBRA_SANITIZE AND NOT NIMBRA_FUZZ)
    return()
  endif()
  get_target_property(options ${target} COMPILE_OPTIONS)
  list(FILTER options EXCLUDE REGEX "^-f(no-)?sanitize|^-fno-omit-frame-pointer$")
  set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()

# _nimbra_threaded_test_sources(<sources var> <gtest filter>) keeps of the test sources those that
# hold a test the filter selects, those that hold no test (shared helpers) and those whose tests it
# cannot name (parameterised or typed tests, a TEST macro split over lines): the ThreadSanitizer
# build compiles only these.
function(_nimbra_threaded_test_sources sources_var filter)
  string(REGEX REPLACE "-.*$" "" positive "${filter}")
  nimbra_gtest_pattern_regexes("${positive}" regexes)
  set(kept "")
  foreach(src IN LISTS ${sources_var})
    file(STRINGS "${src}" tests REGEX "^ *[A-Z_]*TEST[A-Z_]*\\(")
    set(keep FALSE)
    if(NOT tests OR NOT regexes)
      set(keep TRUE)
    endif()
    foreach(test IN LISTS tests)
      if(keep)
        break()
      endif()
      if(test MATCHES "^ *TEST(_F)?\\( *([A-Za-z0-9_]+) *, *([A-Za-z0-9_]+)")
        set(name "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
        foreach(regex IN LISTS regexes)
          if(name MATCHES "${regex}")
            set(keep TRUE)
          endif()
        endforeach()
      elseif(NOT test MATCHES "^ *(INSTANTIATE|REGISTER)")
        set(keep TRUE)
      endif()
    endforeach()
    if(keep)
      list(APPEND kept "${src}")
    endif()
  endforeach()
  set(${sources_var} "${kept}" PARENT_SCOPE)
endfunction()

# How ctest runs the cases of a test program: "batch" gives consecutive GoogleTest suites of a
# program, up to NIMBRA_TEST_BATCH_CASES cases, one ctest entry that runs them in one process,
# "suite" one entry to each suite, "case" a process of its own to each case. A process start
# costs a sanitized program up to a CPU-second (shadow memory, the libraries' static tables, the
# leak check at exit), which over some 3,000 cases was a large share of the suite's time; a plain
# program pays less, but still seconds per minute of tests. A failing entry's output names the
# failed cases; NIMBRA_TEST_CASE_TIMEOUT keeps each case bounded inside its process.
set(NIMBRA_TEST_PROCESSES "batch" CACHE STRING "ctest processes: a batch of suites, one suite or one case each")
set_property(CACHE NIMBRA_TEST_PROCESSES PROPERTY STRINGS batch suite case)
set(NIMBRA_TEST_BATCH_CASES 50 CACHE STRING "Most cases of a batch of whole suites (a larger suite runs alone)")
set(NIMBRA_TEST_CASE_TIMEOUT 600 CACHE STRING "Seconds one test case may take")

if(NIMBRA_TESTS)
  # Linked into every test program: bounds each case by NIMBRA_TEST_CASE_TIMEOUT when ctest runs
  # several cases in one process.
  add_library(nimbra_test_case_watchdog OBJECT ${PROJECT_SOURCE_DIR}/foundation/testing/TestCaseWatchdog.cpp)
  target_compile_options(nimbra_test_case_watchdog PRIVATE ${NIMBRA_WARNINGS})
  target_link_libraries(nimbra_test_case_watchdog PUBLIC GTest::gtest)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/NimbraTestGroupsAdd.cmake)

# nimbra_add_tests(<test program> [FILTER <gtest filter>] [LABELS <labels...>] [SUFFIX <text>]
#                  [ALONE <gtest patterns>])
# registers the cases of <test program> (those FILTER selects) with ctest, as NIMBRA_TEST_PROCESSES
# says. Entries of whole suites are named <program>:<suite><SUFFIX> or
# <program>:<first suite>..<last suite><SUFFIX>, the program's name without "nimbra_" and "_tests"
# (suite names repeat between programs); the cases ALONE selects run in a process of their own.
# The list is read when ctest runs.
function(nimbra_add_tests program)
  cmake_parse_arguments(ARG "" "FILTER;SUFFIX;ALONE" "LABELS" ${ARGN})
  set(working_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  if(NIMBRA_TEST_PROCESSES STREQUAL "case")
    set(properties TIMEOUT ${NIMBRA_TEST_CASE_TIMEOUT})
    if(ARG_LABELS)
      list(APPEND properties LABELS ${ARG_LABELS})
    endif()
    # Listing the tests of a sanitized executable on a busy machine may take longer than 5 s.
    gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      TEST_FILTER "${ARG_FILTER}" WORKING_DIRECTORY ${working_dir} PROPERTIES ${properties})
    return()
  endif()
  get_property(index TARGET ${program} PROPERTY NIMBRA_TEST_LISTS)
  if(NOT index)
    set(index 0)
  endif()
  math(EXPR index "${index} + 1")
  set_property(TARGET ${program} PROPERTY NIMBRA_TEST_LISTS ${index})
  string(REGEX REPLACE "^nimbra_" "" prefix "${program}")
  string(REGEX REPLACE "_tests$" "" prefix "${prefix}")
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${program}[${index}]")
  list(JOIN ARG_LABELS ";" labels)
  set(batch_cases 0)
  if(NIMBRA_TEST_PROCESSES STREQUAL "batch")
    set(batch_cases ${NIMBRA_TEST_BATCH_CASES})
  endif()
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"set(exe [==[$<TARGET_FILE:${program}>]==])
set(list_file [==[${base}_groups.cmake]==])
if(EXISTS \"\${exe}\")
  if(NOT EXISTS \"\${list_file}\" OR NOT \"\${list_file}\" IS_NEWER_THAN \"\${exe}\"
     OR NOT \"\${list_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    include([==[${PROJECT_SOURCE_DIR}/cmake/NimbraTestGroupsAdd.cmake]==])
    set(TEST_EXECUTABLE \"\${exe}\")
    set(TEST_WORKING_DIR [==[${working_dir}]==])
    set(TEST_FILTER [==[${ARG_FILTER}]==])
    set(TEST_PREFIX [==[${prefix}:]==])
    set(TEST_SUFFIX [==[${ARG_SUFFIX}]==])
    set(TEST_LABELS [==[${labels}]==])
    set(TEST_CASE_TIMEOUT ${NIMBRA_TEST_CASE_TIMEOUT})
    set(TEST_BATCH_CASES ${batch_cases})
    set(TEST_ALONE [==[${ARG_ALONE}]==])
    set(CTEST_FILE \"\${list_file}\")
    set(TEST_DISCOVERY_TIMEOUT 120)
    nimbra_test_groups_add()
  endif()
  include(\"\${list_file}\")
else()
  add_test([==[${program}_NOT_BUILT]==] [==[${program}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# nimbra_fuzz_programs([SOURCES <files...>] [DEPS <libs...>]): in the fuzz build, each fuzz/*.cpp of the
# current folder becomes the libFuzzer program fuzz_<name>, compiled with SOURCES (relative paths name
# files of the current folder) and linked with DEPS; scripts/fuzz.sh runs every one.
function(nimbra_fuzz_programs)
  if(NOT NIMBRA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  file(GLOB fuzz_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp")
  foreach(src IN LISTS fuzz_sources)
    get_filename_component(name ${src} NAME_WE)
    add_executable(fuzz_${name} ${src} ${ARG_SOURCES})
    target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(fuzz_${name} PRIVATE ${NIMBRA_WARNINGS})
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers fuzz_${name})
  endforeach()
endfunction()

# nimbra_subsystem(<target> [NO_FUZZ_COVERAGE] [ROOMS] [DEPS <libs...>] [TEST_DEPS <libs...>]
#                  [TEST_SOURCES <files...>] [OPTIMIZED_TEST_SOURCES <files...>]
#                  [THREADED_TESTS <gtest filter>] [ALONE_TESTS <gtest filter>])
# Builds every *.cpp of the current folder into the static library <target>
# and every tests/*.cpp (plus TEST_SOURCES, e.g. shared test support from
# foundation/testing/) into <target>_tests, registered with ctest. The tests
# that THREADED_TESTS matches run threads against each other: they carry the
# ctest label "threaded", which the ThreadSanitizer build runs. The tests that
# ALONE_TESTS matches need a fresh process (they set up what a process-wide
# service reads once, when it starts): ctest runs each in a process of its own.
# OPTIMIZED_TEST_SOURCES and NO_FUZZ_COVERAGE: see _nimbra_optimized_test_sources and the fuzz
# build's flags above. ROOMS: the folder's subfolders (rooms) hold sources of the same library, and each
# room's tests/*.cpp belong to the one test program (fuzz/, gen/ and tests/ are not rooms).
function(nimbra_subsystem target)
  cmake_parse_arguments(ARG "NO_FUZZ_COVERAGE;ROOMS" "THREADED_TESTS;ALONE_TESTS" "DEPS;TEST_DEPS;TEST_SOURCES;OPTIMIZED_TEST_SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(ARG_ROOMS)
    file(GLOB room_sources CONFIGURE_DEPENDS
         "${CMAKE_CURRENT_SOURCE_DIR}/*/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*/*.h")
    list(FILTER room_sources EXCLUDE REGEX "/(tests|fuzz|gen)/[^/]*$")
    list(APPEND sources ${room_sources})
  endif()
  if(NOT sources)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${NIMBRA_WARNINGS})
  if(ARG_NO_FUZZ_COVERAGE)
    get_target_property(options ${target} COMPILE_OPTIONS)
    list(REMOVE_ITEM options -fsanitize=fuzzer-no-link)
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY NIMBRA_LIBS ${target})
  nimbra_unity(${target})

  nimbra_fuzz_programs(DEPS ${target})

  if(NIMBRA_TESTS)
    file(GLOB test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
    if(ARG_ROOMS)
      file(GLOB room_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/tests/*.cpp")
      list(APPEND test_sources ${room_tests})
    endif()
    # The ThreadSanitizer build runs the threaded tests only, so it compiles only their sources.
    if(NIMBRA_TSAN AND ARG_THREADED_TESTS)
      _nimbra_threaded_test_sources(test_sources "${ARG_THREADED_TESTS}")
    endif()
    if(test_sources)
      _nimbra_optimized_test_sources(${ARG_OPTIMIZED_TEST_SOURCES})
      add_executable(${target}_tests ${test_sources} ${ARG_TEST_SOURCES})
      nimbra_unity(${target}_tests)
      target_compile_options(${target}_tests PRIVATE ${NIMBRA_WARNINGS} ${NIMBRA_TEST_OPTIMIZATION})
      target_compile_definitions(${target}_tests PRIVATE
        NIMBRA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
        NIMBRA_BUILD_DIR="${PROJECT_BINARY_DIR}")
      target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gtest GTest::gtest_main)
      # ctest starts test programs hundreds of times: a position-dependent program leaves the loader no
      # relocations to apply at every start (over a million in a sanitized test program). The
      # ThreadSanitizer build, with its few threaded tests, keeps the default.
      if(NOT NIMBRA_TSAN)
        target_link_options(${target}_tests PRIVATE -no-pie)
      endif()
      target_link_libraries(${target}_tests PRIVATE nimbra_test_case_watchdog)
      # The ThreadSanitizer build builds and registers the threaded tests only.
      if(ARG_THREADED_TESTS)
        add_dependencies(threaded_tests ${target}_tests)
        nimbra_add_tests(${target}_tests FILTER "${ARG_THREADED_TESTS}" LABELS threaded SUFFIX ":threaded"
          ALONE "${ARG_ALONE_TESTS}")
        if(NOT NIMBRA_TSAN)
          nimbra_add_tests(${target}_tests FILTER "-${ARG_THREADED_TESTS}" ALONE "${ARG_ALONE_TESTS}")
        endif()
      elseif(NOT NIMBRA_TSAN)
        nimbra_add_tests(${target}_tests ALONE "${ARG_ALONE_TESTS}")
      endif()
    endif()
  endif()
endfunction()

# The sanitizer build exists to run the tests under the sanitizers: programs that no test and no
# build step runs (the standalone program, the command-line host, the offline table generators)
# compile and link in the plain build and are left out of its default target. A program that a
# test or a build step needs is still built as their dependency.
function(_nimbra_programs_out_of_sanitizer_build dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT target MATCHES "(_tests$|^fuzz_)")
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _nimbra_programs_out_of_sanitizer_build("${subdir}")
  endforeach()
endfunction()
if(NIMBRA_SANITIZE)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _nimbra_programs_out_of_sanitizer_build ${CMAKE_SOURCE_DIR})
endif()
