# Warnings and hardening for everything we build.
add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers -fstack-protector-strong)
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(-Wl,-z,relro,-z,now -pie)

# RARIV_SANITIZE_TEST_CODE: OFF instruments only the product's code, not the tests' own
# (scripts/test --sanitize); the fuzz build keeps it ON, since its targets are the code it explores.
option(RARIV_SANITIZE_TEST_CODE "With RARIV_SANITIZE, instrument the tests' own code too" ON)

# RARIV_SANITIZE: ON (AddressSanitizer and UndefinedBehaviorSanitizer) or the list the compiler's
# -fsanitize= takes ("address,undefined", "undefined"). scripts/test --sanitize builds with it.
if(RARIV_SANITIZE)
  if(RARIV_SANITIZE MATCHES "^(ON|on|On|TRUE|true|YES|yes|1)$")
    set(sanitizers address,undefined)
  else()
    set(sanitizers ${RARIV_SANITIZE})
  endif()
  # Every undefined-behaviour finding stops the program, so a test cannot pass over one.
  set(RARIV_SANITIZE_FLAGS -fsanitize=${sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  # Clang's check of calls through function pointers refuses the casts that Qt's signal and
  # slot connections make between compatible function types.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND RARIV_SANITIZE_FLAGS -fno-sanitize=function)
  endif()
  if(RARIV_SANITIZE_TEST_CODE)
    add_compile_options(${RARIV_SANITIZE_FLAGS})
  else()
    # The product's code alone is instrumented (rariv_sanitized): the libraries and the programs.
    # The tests' own code then compiles exactly as in the normal build, so the compiler cache that
    # build filled serves every test unit here, and the checks still run wherever the product's
    # code runs. -Og, with assertions on as in a debug build: measured against -O1, the product's
    # instrumented units took 27 % less CPU and the sanitized suites ran as long.
    set(RARIV_SANITIZE_OPTIMISE -Og CACHE STRING "Optimisation of the product's code in a sanitizer build")
    list(APPEND RARIV_SANITIZE_FLAGS ${RARIV_SANITIZE_OPTIMISE} -UNDEBUG -UQT_NO_DEBUG -U_FORTIFY_SOURCE)
  endif()
  add_link_options(-fsanitize=${sanitizers})
  # Read by rariv_test_environment: the run-time options of the tests in this build. Leaks are
  # checked, less those of the desktop libraries below Qt that keep caches until the process ends.
  set(RARIV_ASAN_OPTIONS "detect_leaks=1:check_initialization_order=1:strict_init_order=1")
  set(RARIV_TEST_ENVIRONMENT
      "ASAN_OPTIONS=${RARIV_ASAN_OPTIONS}"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
      "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0")
endif()

# rariv_sanitized(<targets...>): the product's targets, instrumented when the tests' own code is not.
function(rariv_sanitized)
  if(RARIV_SANITIZE AND NOT RARIV_SANITIZE_TEST_CODE)
    foreach(target ${ARGN})
      target_compile_options(${target} PRIVATE ${RARIV_SANITIZE_FLAGS})
    endforeach()
  endif()
endfunction()
