# Warnings and hardening for everything we build.
add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers -fstack-protector-strong)
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(-Wl,-z,relro,-z,now -pie)

# RARIV_SANITIZE: ON (AddressSanitizer and UndefinedBehaviorSanitizer) or the list the compiler's
# -fsanitize= takes ("address,undefined", "undefined"). scripts/test --sanitize builds with it.
if(RARIV_SANITIZE)
  if(RARIV_SANITIZE MATCHES "^(ON|on|On|TRUE|true|YES|yes|1)$")
    set(sanitizers address,undefined)
  else()
    set(sanitizers ${RARIV_SANITIZE})
  endif()
  # Every undefined-behaviour finding stops the program, so a test cannot pass over one.
  add_compile_options(-fsanitize=${sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  # Clang's check of calls through function pointers refuses the casts that Qt's signal and
  # slot connections make between compatible function types.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fno-sanitize=function)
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
