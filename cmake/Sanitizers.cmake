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
  # What every test and fuzz run gets: the first fault ends the run with a stack, and leaks are
  # reported; the suppression files list the narrow third-party exceptions.
  set(TARNIVEL_SANITIZER_ENVIRONMENT
      "ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${suppressions}/ubsan.supp"
      "LSAN_OPTIONS=suppressions=${suppressions}/lsan.supp:print_suppressions=0")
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
