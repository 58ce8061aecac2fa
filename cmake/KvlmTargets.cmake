# Common compile options and the helpers every folder uses to declare its targets.

add_library(kvlm_options INTERFACE)
target_compile_options(kvlm_options INTERFACE -Wall -Wextra -Werror)
target_include_directories(kvlm_options INTERFACE ${PROJECT_SOURCE_DIR})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Quoted texts in the sources are UTF-8 and come out as GBK bytes, the
  # program's code page. Clang accepts only UTF-8 here; the clang build is the
  # fuzz build, whose targets do not depend on the bytes of a Chinese literal.
  target_compile_options(kvlm_options INTERFACE -finput-charset=UTF-8 -fexec-charset=GBK)
  # GCC 12 at -O3 reports overlapping or overflowing copies inside libstdc++'s
  # own string and vector code (appending a character or a few bytes), where
  # none can happen: known false positives of that version. They are silenced
  # for that compiler's -O3 builds only; every other build keeps them as errors.
  if(CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12 AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(kvlm_options INTERFACE $<$<CONFIG:Release>:-Wno-restrict -Wno-stringop-overflow>)
  endif()
endif()
if(KVLM_SANITIZE)
  target_compile_options(kvlm_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                -fno-sanitize-recover=undefined)
  target_link_options(kvlm_options INTERFACE -fsanitize=address,undefined)
endif()
if(KVLM_TSAN)
  target_compile_options(kvlm_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kvlm_options INTERFACE -fsanitize=thread)
endif()
if(KVLM_FUZZ)
  # Undefined behaviour ends the run like a memory fault, so fuzzing reports it.
  target_compile_options(kvlm_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(kvlm_options INTERFACE -fsanitize=address,undefined)
endif()

find_package(Threads REQUIRED)

# kvlm_add_library(name SOURCES ... [LIBS ...])
function(kvlm_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC kvlm_options ${A_LIBS})
endfunction()

# kvlm_add_executable(name SOURCES ... [LIBS ...])
function(kvlm_add_executable name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE kvlm_options ${A_LIBS})
endfunction()

# kvlm_add_test(name SOURCES ... [LIBS ...] [LABEL unit|peer|display])
# One GoogleTest executable; each test becomes a CTest test with the label.
function(kvlm_add_test name)
  if(NOT KVLM_BUILD_TESTS OR KVLM_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT A_LABEL)
    set(A_LABEL unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  find_package(GTest REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE kvlm_options ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
                                        Threads::Threads)
  include(GoogleTest)
  gtest_discover_tests(${name} PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT}
                       DISCOVERY_TIMEOUT 60)
endfunction()

# kvlm_add_bench(name SOURCES ... [LIBS ...])
function(kvlm_add_bench name)
  if(NOT KVLM_BUILD_BENCH OR KVLM_FUZZ OR KVLM_SANITIZE OR KVLM_TSAN)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE kvlm_options ${A_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# kvlm_add_fuzzer(name SOURCE file [LIBS ...])
# The target's corpus lives in fuzz/corpus/<name>/. In the fuzz build (clang)
# it is a libFuzzer program; otherwise a standalone runner replays the corpus
# as a CTest test labelled "fuzz".
function(kvlm_add_fuzzer name)
  cmake_parse_arguments(A "" "SOURCE" "LIBS" ${ARGN})
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(KVLM_FUZZ)
    add_executable(fuzz_${name} ${A_SOURCE})
    target_link_libraries(fuzz_${name} PRIVATE kvlm_options ${A_LIBS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  elseif(KVLM_BUILD_TESTS)
    add_executable(fuzz_${name} ${A_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/StandaloneRunner.cpp)
    target_link_libraries(fuzz_${name} PRIVATE kvlm_options ${A_LIBS})
    add_test(NAME fuzz_${name} COMMAND fuzz_${name} ${corpus})
    set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 300)
  endif()
  if(TARGET fuzz_${name})
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
    # `kvlm_fuzzers` builds every fuzz target and only what they link.
    if(NOT TARGET kvlm_fuzzers)
      add_custom_target(kvlm_fuzzers)
    endif()
    add_dependencies(kvlm_fuzzers fuzz_${name})
  endif()
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
function(kvlm_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# A folder split into groups: each <group>.cmake beside the folder's
# CMakeLists.txt declares its own library and appends it to KVLM_PARTS; the
# folder's library `name` links them all.
function(kvlm_add_groups name)
  set(KVLM_PARTS)
  file(GLOB groups CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT groups)
  foreach(group ${groups})
    include(${group})
  endforeach()
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${KVLM_PARTS})
endfunction()
