# Helpers every folder uses to declare its libraries, programs, tests,
# fuzzers and benchmarks. The tree kind (LUMORA_TREE) decides what is built.

set(LUMORA_WARNINGS -Wall -Wextra -Werror)
set(LUMORA_ROOT ${CMAKE_SOURCE_DIR})

if(LUMORA_TREE STREQUAL "asan")
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined
           -fno-omit-frame-pointer)
  add_compile_options(${_san} -O1 -g)
  add_link_options(${_san})
elseif(LUMORA_TREE STREQUAL "tsan")
  add_compile_options(-fsanitize=thread -O1 -g)
  add_link_options(-fsanitize=thread)
elseif(LUMORA_TREE STREQUAL "fuzz")
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined
           -fno-omit-frame-pointer)
  add_compile_options(${_san} -fsanitize=fuzzer-no-link -O1 -g)
  add_link_options(${_san})
elseif(LUMORA_TREE STREQUAL "release")
  add_compile_options(-O2 -g)
  add_compile_definitions(NDEBUG)
else()
  message(FATAL_ERROR "unknown LUMORA_TREE ${LUMORA_TREE}")
endif()

# Only the asan and release trees build everything; the tsan and fuzz trees
# build just their test or fuzz binaries and what those link.
if(LUMORA_TREE STREQUAL "asan" OR LUMORA_TREE STREQUAL "release")
  set(_lumora_exclude "")
else()
  set(_lumora_exclude EXCLUDE_FROM_ALL)
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

set(LUMORA_TEST_ENV_DIR ${CMAKE_BINARY_DIR}/test-env)
file(MAKE_DIRECTORY ${LUMORA_TEST_ENV_DIR}/home ${LUMORA_TEST_ENV_DIR}/config
     ${LUMORA_TEST_ENV_DIR}/data ${LUMORA_TEST_ENV_DIR}/runtime
     ${LUMORA_TEST_ENV_DIR}/tmp)
file(CHMOD ${LUMORA_TEST_ENV_DIR}/runtime DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(LUMORA_TEST_ENV
  "HOME=${LUMORA_TEST_ENV_DIR}/home"
  "XDG_CONFIG_HOME=${LUMORA_TEST_ENV_DIR}/config"
  "XDG_DATA_HOME=${LUMORA_TEST_ENV_DIR}/data"
  "XDG_RUNTIME_DIR=${LUMORA_TEST_ENV_DIR}/runtime"
  "TMPDIR=${LUMORA_TEST_ENV_DIR}/tmp"
  "QT_QPA_PLATFORM=offscreen"
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${LUMORA_ROOT}/cmake/tsan.supp"
  "LSAN_OPTIONS=suppressions=${LUMORA_ROOT}/cmake/lsan.supp"
)

# Adds every direct subfolder that has a CMakeLists.txt, so that a new
# subsystem folder needs no edit of its parent.
function(lumora_add_subdirectories)
  file(GLOB _children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(child IN LISTS _children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Sources of the given folders (relative to the current one) that are not
# tests, fuzzers or benchmarks.
function(_lumora_sources out)
  set(_all "")
  foreach(dir IN LISTS ARGN)
    file(GLOB _found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cc
         ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND _all ${_found})
  endforeach()
  list(FILTER _all EXCLUDE REGEX "(_unittest|_fuzzer|_benchmark|_main)\\.cc$")
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

function(_lumora_target_defaults target)
  target_compile_options(${target} PRIVATE ${LUMORA_WARNINGS})
  target_include_directories(${target} PUBLIC ${LUMORA_ROOT}
                             ${CMAKE_BINARY_DIR}/generated)
endfunction()

# lumora_library(name [SHARED] [DIRS dir...] [SOURCES file...] [DEPS lib...])
# Without DIRS or SOURCES the library takes the sources of its own folder.
function(lumora_library name)
  cmake_parse_arguments(L "SHARED;MODULE" "" "DIRS;SOURCES;DEPS" ${ARGN})
  if(NOT L_DIRS AND NOT L_SOURCES)
    set(L_DIRS .)
  endif()
  _lumora_sources(_srcs ${L_DIRS})
  list(APPEND _srcs ${L_SOURCES})
  if(L_SHARED)
    set(_kind SHARED)
  elseif(L_MODULE)
    set(_kind MODULE)
  else()
    set(_kind STATIC)
  endif()
  add_library(${name} ${_kind} ${_lumora_exclude} ${_srcs})
  _lumora_target_defaults(${name})
  target_link_libraries(${name} PUBLIC ${L_DEPS} Threads::Threads)
endfunction()

# lumora_executable(name SOURCES file... [DEPS lib...])
function(lumora_executable name)
  cmake_parse_arguments(E "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${_lumora_exclude} ${E_SOURCES})
  _lumora_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${E_DEPS} Threads::Threads)
endfunction()

# lumora_tests(name [DIRS dir...] [SOURCES file...] [DEPS lib...]
#              [TSAN_FILTER gtest-filter] [TIMEOUT seconds])
# One gtest binary of the folder's *_unittest.cc files. With TSAN_FILTER the
# matching tests also run in the ThreadSanitizer tree.
function(lumora_tests name)
  cmake_parse_arguments(T "" "TSAN_FILTER;TIMEOUT" "DIRS;SOURCES;DEPS" ${ARGN})
  if(LUMORA_TREE STREQUAL "fuzz" OR LUMORA_TREE STREQUAL "release")
    return()
  endif()
  if(LUMORA_TREE STREQUAL "tsan" AND NOT T_TSAN_FILTER)
    return()
  endif()
  if(NOT T_DIRS)
    set(T_DIRS .)
  endif()
  set(_srcs "")
  foreach(dir IN LISTS T_DIRS)
    file(GLOB _found CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_unittest.cc)
    list(APPEND _srcs ${_found})
  endforeach()
  list(APPEND _srcs ${T_SOURCES})
  find_package(GTest REQUIRED)
  add_executable(${name} ${_lumora_exclude} ${_srcs})
  _lumora_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gmock GTest::gtest
                        GTest::gtest_main Threads::Threads)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(LUMORA_TREE STREQUAL "tsan")
    add_test(NAME ${name} COMMAND ${name} --gtest_filter=${T_TSAN_FILTER})
    set_tests_properties(${name} PROPERTIES LABELS tsan)
    set_property(GLOBAL APPEND PROPERTY LUMORA_TSAN_TARGETS ${name})
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS unit)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
                       ENVIRONMENT "${LUMORA_TEST_ENV}")
endfunction()

# lumora_test_command(name COMMAND cmd... [DEPENDS target...] [LABELS l...])
# A test that is a script or program run as a user would (asan tree only).
function(lumora_test_command name)
  cmake_parse_arguments(C "" "TIMEOUT" "COMMAND;DEPENDS;LABELS" ${ARGN})
  if(NOT LUMORA_TREE STREQUAL "asan")
    return()
  endif()
  add_test(NAME ${name} COMMAND ${C_COMMAND})
  if(NOT C_TIMEOUT)
    set(C_TIMEOUT 300)
  endif()
  if(NOT C_LABELS)
    set(C_LABELS system)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${C_TIMEOUT}
                       LABELS "${C_LABELS}" ENVIRONMENT "${LUMORA_TEST_ENV}")
endfunction()

# lumora_fuzzer(name SOURCES file... [DEPS lib...] [SEEDS dir])
# In the fuzz tree a libFuzzer binary run for LUMORA_FUZZ_SECONDS; in the
# asan tree the same entry point replays the seed files, so the target keeps
# compiling with g++ and its seeds keep passing.
set(LUMORA_FUZZ_SECONDS 20 CACHE STRING "seconds each fuzzer runs in the fuzz tree")
function(lumora_fuzzer name)
  cmake_parse_arguments(F "" "SEEDS" "SOURCES;DEPS" ${ARGN})
  if(LUMORA_TREE STREQUAL "tsan" OR LUMORA_TREE STREQUAL "release")
    return()
  endif()
  add_executable(${name} ${_lumora_exclude} ${F_SOURCES})
  _lumora_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${F_DEPS} Threads::Threads)
  if(F_SEEDS)
    set(_seeds ${CMAKE_CURRENT_SOURCE_DIR}/${F_SEEDS})
  else()
    set(_seeds "")
  endif()
  if(LUMORA_TREE STREQUAL "fuzz")
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(_corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    file(MAKE_DIRECTORY ${_corpus})
    add_test(NAME ${name}
             COMMAND ${name} -max_total_time=${LUMORA_FUZZ_SECONDS}
                     -rss_limit_mb=2048 -timeout=10 ${_corpus} ${_seeds})
    set_property(GLOBAL APPEND PROPERTY LUMORA_FUZZ_TARGETS ${name})
    set_tests_properties(${name} PROPERTIES LABELS fuzz
                         TIMEOUT 600 ENVIRONMENT "${LUMORA_TEST_ENV}")
  else()
    target_sources(${name} PRIVATE ${LUMORA_ROOT}/tests/fuzz/replay_main.cc)
    add_test(NAME ${name}_replay COMMAND ${name} ${_seeds})
    set_tests_properties(${name}_replay PROPERTIES LABELS unit
                         ENVIRONMENT "${LUMORA_TEST_ENV}")
  endif()
endfunction()

# lumora_benchmark(name SOURCES file... [DEPS lib...]) - release tree only,
# run by `./lumora bench`.
function(lumora_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS;ARGS" ${ARGN})
  if(NOT LUMORA_TREE STREQUAL "release")
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  _lumora_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark
                        Threads::Threads)
  add_test(NAME ${name} COMMAND ${name} ${B_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS bench TIMEOUT 900
                       ENVIRONMENT "${LUMORA_TEST_ENV}")
endfunction()
