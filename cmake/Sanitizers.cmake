# AddressSanitizer and UndefinedBehaviorSanitizer for every target of the build, and the coverage
# instrumentation that libFuzzer steers by. The test command builds one tree this way with clang.

if(TARNIVEL_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARNIVEL_BUILD_FUZZERS needs clang: configure with CC=clang CXX=clang++")
  endif()
  # Fuzzing without the sanitizers finds only outright crashes, and the coverage hooks of the
  # instrumented core come from the sanitizer runtime in the tests that link it.
  if(NOT TARNIVEL_SANITIZE)
    message(FATAL_ERROR "TARNIVEL_BUILD_FUZZERS needs TARNIVEL_SANITIZE=ON")
  endif()
endif()

if(TARNIVEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  set(suppressions ${PROJECT_SOURCE_DIR}/tests/sanitizer)
  # The first fault ends the run with a stack, and leaks are reported; the suppression files list
  # the narrow third-party exceptions.
  set(asan "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1")
  set(ubsan "print_stacktrace=1:halt_on_error=1:suppressions=${suppressions}/ubsan.supp")
  set(lsan "suppressions=${suppressions}/lsan.supp:print_suppressions=0")
  # The fuzz runs report on standard error, where libFuzzer adds the input that caused the fault.
  set(TARNIVEL_SANITIZER_ENVIRONMENT
      "ASAN_OPTIONS=${asan}" "UBSAN_OPTIONS=${ubsan}" "LSAN_OPTIONS=${lsan}")
  # The tests report into files, one per process: their child processes (tarnivel-bridge, the
  # install helper, the window) often write to a pipe that a test reads or drops, or fail in ways
  # the test does not look at. A last test fails when any report was written (tests/sanitizer).
  set(TARNIVEL_SANITIZER_REPORTS ${PROJECT_BINARY_DIR}/sanitizer-reports)
  file(MAKE_DIRECTORY ${TARNIVEL_SANITIZER_REPORTS})
  set(TARNIVEL_TEST_SANITIZER_ENVIRONMENT
      "ASAN_OPTIONS=${asan}:log_path=${TARNIVEL_SANITIZER_REPORTS}/report"
      "UBSAN_OPTIONS=${ubsan}:log_path=${TARNIVEL_SANITIZER_REPORTS}/report"
      "LSAN_OPTIONS=${lsan}")
endif()

if(TARNIVEL_BUILD_FUZZERS)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Marks a library that stands in for a vendor's (an SKF driver, a key probe). The real ones are C
# built elsewhere without our instrumentation, so a call into them cannot be checked against a
# C++ function type; checking the stand-in would only compare its private declarations with ours.
function(tarnivel_foreign_library target)
  if(TARNIVEL_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -fno-sanitize=function)
  endif()
endfunction()
