# rariv_library(<folder> PUBLIC <deps...>): one static library per source folder, taking every
# .cpp below src/<folder>. New files join their library without editing a CMakeLists.
function(rariv_library folder)
  cmake_parse_arguments(ARG "" "" "PUBLIC" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp
       ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
  if(NOT sources)
    # A folder that has no code yet still makes its library, so the layers stay linkable.
    set(stub ${CMAKE_BINARY_DIR}/stubs/${folder}.cpp)
    file(WRITE ${stub} "namespace rariv_stub_${folder} {}\n")
    set(sources ${stub})
  endif()
  add_library(rariv_${folder} STATIC ${sources})
  rariv_sanitized(rariv_${folder})
  rariv_unity(rariv_${folder} ${sources})
  target_include_directories(rariv_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(rariv_${folder} PUBLIC ${ARG_PUBLIC})
  if(RARIV_PCH)
    target_precompile_headers(rariv_${folder} PRIVATE <QtCore/QString> <QtCore/QByteArray> <QtCore/QList>
                              <QtCore/QObject> <nlohmann/json.hpp> <optional> <vector> <string>)
  endif()
endfunction()

# rariv_test(<folder> [WIDGETS] [NEEDS <targets...>] [LIBS] <libs...>): one GoogleTest executable
# per test folder, registered with CTest. WIDGETS gives it a QApplication main (suites that show
# views); without it the main makes a QCoreApplication and the suite links no GUI library. NEEDS
# names the programs the suite starts (the test store, the application), built before it runs.
function(rariv_test folder)
  cmake_parse_arguments(ARG "WIDGETS" "" "NEEDS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${folder} ${sources})
  rariv_unity(test_${folder} BATCH ${RARIV_TEST_UNITY_BATCH} ${sources})
  rariv_test_code(test_${folder})
  if(ARG_WIDGETS)
    set(main rariv_testmain_widgets)
  else()
    set(main rariv_testmain)
  endif()
  target_link_libraries(test_${folder} PRIVATE ${main} rariv_testsupport ${ARG_LIBS} ${ARG_UNPARSED_ARGUMENTS})
  if(ARG_NEEDS)
    add_dependencies(test_${folder} ${ARG_NEEDS})
  endif()
  if(RARIV_PCH)
    target_precompile_headers(test_${folder} PRIVATE <gtest/gtest.h> <QtCore/QString> <QtCore/QByteArray>)
  endif()
  add_test(NAME ${folder} COMMAND test_${folder})
  rariv_test_timeout(timeout 600)
  set_tests_properties(${folder} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;RARIV_TESTSTORE=$<TARGET_FILE:qv-teststore>;RARIV_APP=$<TARGET_FILE:quenor-rariv>;RARIV_SOURCE=${PROJECT_SOURCE_DIR};RARIV_BUILD=${PROJECT_BINARY_DIR}"
    TIMEOUT ${timeout})
  rariv_test_environment(${folder})
endfunction()

# rariv_test_part(<folder> <name> <filter>): the suite's tests that match the GoogleTest filter run
# as a CTest entry of their own, <folder>_<name>, with the suite's environment and time limit, and
# the suite's own entry leaves them out. A suite that runs alone holds every other suite back while
# it runs; its tests that do not need to (pictures, which wait on their views' animations rather
# than on a clock) run beside the others this way.
function(rariv_test_part folder name filter)
  set(part ${folder}_${name})
  add_test(NAME ${part} COMMAND test_${folder} --gtest_filter=${filter})
  get_test_property(${folder} ENVIRONMENT environment)
  get_test_property(${folder} TIMEOUT timeout)
  # The part gets a home folder of its own (rariv_test_environment), as it may run beside the suite.
  list(FILTER environment EXCLUDE REGEX "^(HOME|XDG_[A-Z]+_HOME)=")
  if(RARIV_TEST_ENVIRONMENT)
    list(REMOVE_ITEM environment ${RARIV_TEST_ENVIRONMENT})
  endif()
  set_tests_properties(${part} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${timeout})
  rariv_test_environment(${part})
  set_property(TEST ${folder} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${filter}")
endfunction()

# rariv_test_code(<targets...>): a test program's own code compiles without optimisation. Its
# units are the heaviest of the build (GoogleTest's assertions expand into much code; they are
# about two fifths of a clean build), optimising them at -O2 took 1.4 times the CPU of -O0, and
# the work they check runs in the libraries, which keep the build's optimisation. Fortified string
# calls need an optimising compiler, so they are left out of these units rather than warned about
# in each.
function(rariv_test_code)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -O0 -U_FORTIFY_SOURCE)
  endforeach()
endfunction()

# rariv_test_timeout(<out> <seconds>): a test's CTest time-out, longer in a sanitizer build, where
# the same work runs several times slower.
function(rariv_test_timeout out seconds)
  if(RARIV_SANITIZE)
    math(EXPR seconds "${seconds} * 3")
  endif()
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

# rariv_test_environment(<tests...>): gives each suite a home folder of its own under the build
# (its settings, keyrings and caches), so suites running side by side never read or clear each
# other's settings; and adds the sanitizers' run-time options in a sanitizer build
# (RARIV_TEST_ENVIRONMENT, set with the option).
function(rariv_test_environment)
  foreach(test ${ARGN})
    set(home ${PROJECT_BINARY_DIR}/test-homes/${test})
    file(MAKE_DIRECTORY ${home})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "HOME=${home}" "XDG_CONFIG_HOME=${home}/.config"
      "XDG_DATA_HOME=${home}/.local/share" "XDG_CACHE_HOME=${home}/.cache" "XDG_STATE_HOME=${home}/.local/state")
  endforeach()
  if(RARIV_TEST_ENVIRONMENT)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT ${RARIV_TEST_ENVIRONMENT})
  endif()
endfunction()

# rariv_unity(<target> [BATCH <n>] <sources...>): with RARIV_UNITY, the target's sources compile
# RARIV_UNITY_BATCH (or n) at a time in one unit, so the Qt, standard and test headers they share are parsed once per batch
# instead of once per file. Sources that see the X11 headers stay alone: their macros (None,
# Unsorted, Status) break the Qt headers that follow them; so do those that include OpenSSL, whose
# global `UI` type clashes with the views' `UI` namespace.
#
# The units are written here rather than by CMake's UNITY_BUILD, whose units include each source by
# its absolute path: that path then lands in __FILE__ (every test assertion), so a clone in another
# folder missed the compiler cache for every test unit. These units include their sources by a path
# relative to the unit, which is the same in every clone whose build folder sits at the same place
# inside it (scripts/build's build/, CI's case).
function(rariv_unity target)
  if(NOT RARIV_UNITY)
    return()
  endif()
  cmake_parse_arguments(ARG "" "BATCH" "" ${ARGN})
  if(NOT ARG_BATCH)
    set(ARG_BATCH ${RARIV_UNITY_BATCH})
  endif()
  # GCC takes a source included into a batch for a header, and then warns about every coroutine
  # frame that holds a file-local type.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # The units are written once the folder's CMakeLists has run, so that they see the sources' own
  # definitions and options set after the target was made.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL rariv_unity_units ${target} ${ARG_BATCH} [[${ARG_UNPARSED_ARGUMENTS}]])")
endfunction()

function(rariv_unity_units target size sources)
  get_target_property(folder ${target} BINARY_DIR)
  set(folder ${folder}/${target}_unity)
  set(batch)
  set(batched)
  set(units)
  set(index 0)
  set(count 0)
  foreach(source ${sources} FLUSH)
    if(NOT source STREQUAL "FLUSH")
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      # A source with definitions or options of its own compiles alone, with them.
      set(own)
      foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
        if(value)
          set(own ON)
        endif()
      endforeach()
      file(STRINGS ${source} alone REGEX "#include [<\"](X11/|xcb/|openssl/|.*XcbConnection\\.h)")
      if(alone OR own)
        rariv_note_header_first(${target} ${source})
        continue()
      endif()
      if(count EQUAL 0)
        rariv_note_header_first(${target} ${source})
      endif()
      file(RELATIVE_PATH relative ${folder} ${source})
      string(APPEND batch "#include \"${relative}\"\n")
      list(APPEND batched ${source})
      # The meta-object code of the header beside the source joins the batch too: left to the
      # target's one file of moc outputs, it costs a parse of the same Qt and library headers again.
      # Included by its path below src/, moc writes it under the target's autogen include folder.
      get_filename_component(base ${source} NAME_WLE)
      get_filename_component(source_folder ${source} DIRECTORY)
      set(header ${source_folder}/${base}.h)
      if(source MATCHES "^${PROJECT_SOURCE_DIR}/src/" AND EXISTS ${header})
        file(STRINGS ${header} declares REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(declares)
          file(RELATIVE_PATH header_folder ${PROJECT_SOURCE_DIR}/src ${source_folder})
          string(APPEND batch "#include \"${header_folder}/moc_${base}.cpp\"\n")
        endif()
      endif()
      math(EXPR count "${count} + 1")
    endif()
    if(batch AND (count EQUAL size OR source STREQUAL "FLUSH"))
      set(unit ${folder}/unity_${index}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "${batch}")
      list(APPEND units ${unit})
      math(EXPR index "${index} + 1")
      set(batch)
      set(count 0)
    endif()
  endforeach()
  if(units)
    # The batched sources stay in the target (automoc still reads them) but compile only in a unit.
    set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${units})
  endif()
endfunction()

# rariv_note_header_first(<target> <source>): a source compiled as the first thing of a unit of
# <target> that opens with the include of a project header (its first line of code, blank lines and
# comments aside) shows that header compiles on its own; so do the headers that header opens with in
# turn (see rariv_header_first_closure). The header check leaves such headers to the build and builds
# the targets that show them before its own units (RARIV_HEADERS_FIRST and RARIV_HEADERS_FIRST_TARGETS,
# global properties, list them).
function(rariv_note_header_first target source)
  rariv_first_include(${source} header)
  if(header)
    set_property(GLOBAL APPEND PROPERTY RARIV_HEADERS_FIRST ${header})
    set_property(GLOBAL APPEND PROPERTY RARIV_HEADERS_FIRST_TARGETS ${target})
  endif()
endfunction()

# rariv_first_include(<file> <out>): the project header (its absolute path) that <file> includes
# before anything else, "#pragma once" aside; empty when its first line of code is something else or
# the include could name two files. A quoted include is looked for beside the file first, then below
# src/ and tests/, the include folders of the libraries and the tests.
function(rariv_first_include file out)
  set(${out} "" PARENT_SCOPE)
  file(STRINGS ${file} lines REGEX "^[ \t]*[^ \t/]" LIMIT_COUNT 2)
  list(FILTER lines EXCLUDE REGEX "^[ \t]*#[ \t]*pragma[ \t]+once[ \t]*$")
  list(LENGTH lines count)
  if(count EQUAL 0)
    return()
  endif()
  list(GET lines 0 first)
  if(NOT first MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
    return()
  endif()
  set(name ${CMAKE_MATCH_1})
  get_filename_component(folder ${file} DIRECTORY)
  if(EXISTS ${folder}/${name})
    get_filename_component(header ${folder}/${name} ABSOLUTE)
    set(${out} ${header} PARENT_SCOPE)
    return()
  endif()
  set(found)
  foreach(base src tests)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${base}/${name})
      get_filename_component(header ${PROJECT_SOURCE_DIR}/${base}/${name} ABSOLUTE)
      list(APPEND found ${header})
    endif()
  endforeach()
  list(LENGTH found count)
  if(count EQUAL 1)
    set(${out} ${found} PARENT_SCOPE)
  endif()
endfunction()

# rariv_header_first_closure(<out> <headers...>): the headers given and those they open with, and so
# on: a header compiled first in a unit compiles the header it opens with first too.
function(rariv_header_first_closure out)
  set(closure ${ARGN})
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue header)
    rariv_first_include(${header} first)
    if(first AND NOT first IN_LIST closure)
      list(APPEND closure ${first})
      list(APPEND queue ${first})
    endif()
  endwhile()
  set(${out} ${closure} PARENT_SCOPE)
endfunction()

# rariv_moc_where_needed(<folders...>): Qt's meta-object compiler runs only for the targets of these
# folders whose own files declare a Q_OBJECT, Q_GADGET or Q_NAMESPACE (a header beside a source
# counts, as the compiler would find it), and there without the C++ compiler's own include folders.
# Otherwise every target paid for the step in each fresh build (about a second each for the
# benchmarks and fuzz targets), and each header's run read the whole standard library in search of
# macros (three quarters of its time) that never change what it writes.
function(rariv_moc_where_needed)
  get_target_property(moc Qt6::moc LOCATION)
  set(skip --rariv-nothing)
  foreach(folder ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    list(APPEND skip "-I${folder}")
  endforeach()
  list(JOIN skip "|" RARIV_MOC_SKIP)
  set(RARIV_MOC ${moc})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/moc.sh.in ${PROJECT_BINARY_DIR}/moc.sh
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                 WORLD_EXECUTE @ONLY)
  foreach(folder ${ARGN})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      get_target_property(automoc ${target} AUTOMOC)
      if(NOT automoc OR NOT type MATCHES "EXECUTABLE|LIBRARY")
        continue()
      endif()
      get_target_property(base ${target} SOURCE_DIR)
      get_target_property(sources ${target} SOURCES)
      set(needed OFF)
      foreach(source ${sources})
        if(source MATCHES "^\\$<")
          set(needed ON)
          break()
        endif()
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${base})
        get_filename_component(beside ${source} NAME_WLE)
        get_filename_component(folder_of ${source} DIRECTORY)
        foreach(file ${source} ${folder_of}/${beside}.h)
          if(EXISTS ${file})
            file(STRINGS ${file} declares REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
            if(declares)
              set(needed ON)
              break()
            endif()
          endif()
        endforeach()
        if(needed)
          break()
        endif()
      endforeach()
      if(needed)
        set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${PROJECT_BINARY_DIR}/moc.sh)
      else()
        set_target_properties(${target} PROPERTIES AUTOMOC OFF)
      endif()
    endforeach()
  endforeach()
endfunction()

# rariv_fuzz_replay(<target> <sources...>): one program that replays the seed corpus of every fuzz
# target: `<target> <name> <corpus folder>` runs tests/fuzz/<name>.cpp's LLVMFuzzerTestOneInput over
# each file of the folder. Each source's entry point is renamed rariv_fuzz_<name> as it is included,
# and with RARIV_UNITY they compile a batch at a time: forty-odd programs that each parsed the same
# core headers and linked the same libraries took 7 % of a clean build's CPU, and a batch of eight
# compiles in a fifth of the time its sources take one by one.
# Sources in one batch share a unit, so two of them cannot define the same name at file scope, even
# in an anonymous namespace.
function(rariv_fuzz_replay target)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_units)
  set(size 1)
  if(RARIV_UNITY)
    set(size ${RARIV_UNITY_BATCH})
  endif()
  set(table)
  set(batch)
  set(units)
  set(count 0)
  list(LENGTH ARGN left)
  foreach(source ${ARGN})
    get_filename_component(name ${source} NAME_WE)
    # Only the renaming of the entry point comes before a batch's first source, and no header
    # names that function, so the header the source opens with is compiled on its own.
    if(count EQUAL 0)
      rariv_note_header_first(${target} ${source})
    endif()
    file(RELATIVE_PATH relative ${folder} ${source})
    string(APPEND batch "#define LLVMFuzzerTestOneInput rariv_fuzz_${name}\n#include \"${relative}\"\n"
                        "#undef LLVMFuzzerTestOneInput\n")
    string(APPEND table "RARIV_FUZZ_TARGET(${name})\n")
    math(EXPR count "${count} + 1")
    math(EXPR left "${left} - 1")
    if(count EQUAL size OR left EQUAL 0)
      list(LENGTH units index)
      set(unit ${folder}/unity_${index}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "${batch}")
      list(APPEND units ${unit})
      set(batch)
      set(count 0)
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${folder}/FuzzTargets.inc CONTENT "${table}")
  add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/replay_main.cpp ${units})
  target_include_directories(${target} PRIVATE ${folder})
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
