# Run by ctest (cmake -P style, through the include file that nimbra_add_test_groups writes): lists
# the cases of a GoogleTest program and writes to CTEST_FILE ctest entries of one or more whole test
# suites each. Each entry runs its cases in one process; the per-case time bound goes to the
# program's watchdog (NIMBRA_TEST_CASE_TIMEOUT), the entry's own timeout is that bound times its
# case count.
#
# Variables: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_FILTER (optional gtest filter), TEST_PREFIX
# (entry names are <prefix><suite><suffix>, or <prefix><first suite>..<last suite><suffix>),
# TEST_SUFFIX, TEST_LABELS, TEST_CASE_TIMEOUT (seconds), TEST_BATCH_CASES (0: one suite to an
# entry), TEST_ALONE (gtest patterns of cases that run in a process of their own, named
# <prefix><suite>.<case><suffix>), CTEST_FILE, TEST_DISCOVERY_TIMEOUT.

# nimbra_gtest_pattern_regexes(<patterns> <out var>): the regular expressions of GoogleTest filter
# patterns ("Suite.*:Other.Case", positive patterns only), one for each.
function(nimbra_gtest_pattern_regexes patterns out)
  string(REPLACE ":" ";" patterns "${patterns}")
  set(regexes "")
  foreach(pattern IN LISTS patterns)
    string(REPLACE "." "\\." regex "${pattern}")
    string(REPLACE "*" ".*" regex "${regex}")
    string(REPLACE "?" "." regex "${regex}")
    list(APPEND regexes "^${regex}$")
  endforeach()
  set(${out} "${regexes}" PARENT_SCOPE)
endfunction()

# Appends to script the entry that runs batch_cases, named after its first and last suite.
macro(_nimbra_test_groups_entry)
  list(LENGTH batch_cases entry_count)
  list(JOIN batch_cases ":" entry_filter)
  math(EXPR entry_timeout "${TEST_CASE_TIMEOUT} * ${entry_count}")
  set(entry_name "${TEST_PREFIX}${batch_first}${TEST_SUFFIX}")
  if(NOT batch_first STREQUAL batch_last)
    set(entry_name "${TEST_PREFIX}${batch_first}..${batch_last}${TEST_SUFFIX}")
  endif()
  string(APPEND script
    "add_test([==[${entry_name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${entry_filter}]==])\n"
    "set_tests_properties([==[${entry_name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
    " TIMEOUT ${entry_timeout} ENVIRONMENT [==[NIMBRA_TEST_CASE_TIMEOUT=${TEST_CASE_TIMEOUT}]==]")
  if(TEST_LABELS)
    string(APPEND script " LABELS [==[${TEST_LABELS}]==]")
  endif()
  string(APPEND script ")\n")
endmacro()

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

  # Cases that TEST_ALONE (gtest patterns, ":" between them) selects keep a process of their own.
  nimbra_gtest_pattern_regexes("${TEST_ALONE}" alone_regexes)
  set(alone_cases "")
  foreach(suite IN LISTS suites)
    set(kept "")
    foreach(case IN LISTS _cases_${suite})
      set(alone FALSE)
      foreach(regex IN LISTS alone_regexes)
        if(case MATCHES "${regex}")
          set(alone TRUE)
        endif()
      endforeach()
      if(alone)
        list(APPEND alone_cases "${case}")
      else()
        list(APPEND kept "${case}")
      endif()
    endforeach()
    set(_cases_${suite} "${kept}")
  endforeach()

  # Entries: one per suite, or (TEST_BATCH_CASES > 0) consecutive suites together while their cases
  # number at most TEST_BATCH_CASES; a larger suite stays whole.
  set(script "")
  set(batch_cases "")
  set(batch_first "")
  set(batch_last "")
  foreach(suite IN LISTS suites)
    list(LENGTH _cases_${suite} count)
    if(count EQUAL 0)
      continue()
    endif()
    list(LENGTH batch_cases held)
    math(EXPR together "${held} + ${count}")
    if(held GREATER 0 AND (NOT TEST_BATCH_CASES GREATER 0 OR together GREATER TEST_BATCH_CASES))
      _nimbra_test_groups_entry()
      set(batch_cases "")
      set(batch_first "")
    endif()
    list(APPEND batch_cases ${_cases_${suite}})
    if(batch_first STREQUAL "")
      set(batch_first "${suite}")
    endif()
    set(batch_last "${suite}")
  endforeach()
  if(batch_cases)
    _nimbra_test_groups_entry()
  endif()
  foreach(case IN LISTS alone_cases)
    set(batch_cases "${case}")
    set(batch_first "${case}")
    set(batch_last "${case}")
    _nimbra_test_groups_entry()
  endforeach()
  file(WRITE "${CTEST_FILE}" "${script}")
endfunction()
