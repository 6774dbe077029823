# Run by ctest (cmake -P style, through the include file that nimbra_add_test_groups writes): lists
# the cases of a GoogleTest program and writes one ctest entry per test suite to CTEST_FILE. Each
# entry runs its suite's cases in one process; the per-case time bound goes to the program's
# watchdog (NIMBRA_TEST_CASE_TIMEOUT), the entry's own timeout is that bound times its case count.
#
# Variables: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_FILTER (optional gtest filter), TEST_PREFIX
# (entry names are <prefix><suite><suffix>), TEST_SUFFIX, TEST_LABELS, TEST_CASE_TIMEOUT (seconds),
# CTEST_FILE, TEST_DISCOVERY_TIMEOUT.

function(nimbra_test_groups_add)
  set(filter_args "")
  if(TEST_FILTER)
    set(filter_args "--gtest_filter=${TEST_FILTER}")
  endif()
  execute_process(
    COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests ${filter_args}
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE output
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    string(REPLACE "\n" "\n    " output "    ${output}")
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}")
  endif()

  # Lines of the listing: "Suite.  # TypeParam = ..." opens a suite, "  Case  # GetParam() = ..."
  # names one of its cases; anything else (a banner from main) is left out.
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "(^|/)DISABLED_")
        set(suite "")
      elseif(NOT DEFINED _cases_${suite})
        list(APPEND suites "${suite}")
        set(_cases_${suite} "")
      endif()
    elseif(suite AND line MATCHES "^  ([^ ]+)$")
      set(case "${CMAKE_MATCH_1}")
      if(NOT case MATCHES "^DISABLED_")
        list(APPEND _cases_${suite} "${suite}.${case}")
      endif()
    elseif(NOT line MATCHES "^  ")
      set(suite "")
    endif()
  endforeach()

  set(script "")
  foreach(suite IN LISTS suites)
    list(LENGTH _cases_${suite} count)
    if(count EQUAL 0)
      continue()
    endif()
    list(JOIN _cases_${suite} ":" cases)
    math(EXPR timeout "${TEST_CASE_TIMEOUT} * ${count}")
    set(name "${TEST_PREFIX}${suite}${TEST_SUFFIX}")
    string(APPEND script
      "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${cases}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
      " TIMEOUT ${timeout} ENVIRONMENT [==[NIMBRA_TEST_CASE_TIMEOUT=${TEST_CASE_TIMEOUT}]==]")
    if(TEST_LABELS)
      string(APPEND script " LABELS [==[${TEST_LABELS}]==]")
    endif()
    string(APPEND script ")\n")
  endforeach()
  file(WRITE "${CTEST_FILE}" "${script}")
endfunction()
