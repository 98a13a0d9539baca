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
  target_include_directories(rariv_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(rariv_${folder} PUBLIC ${ARG_PUBLIC})
  if(RARIV_PCH)
    target_precompile_headers(rariv_${folder} PRIVATE <QtCore/QString> <QtCore/QByteArray> <QtCore/QList>
                              <QtCore/QObject> <nlohmann/json.hpp> <optional> <vector> <string>)
  endif()
endfunction()

# rariv_test(<folder> <libs...>): one GoogleTest executable per test folder, registered with CTest.
function(rariv_test folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${folder} ${sources})
  target_link_libraries(test_${folder} PRIVATE rariv_testsupport ${ARGN})
  if(RARIV_PCH)
    target_precompile_headers(test_${folder} PRIVATE <gtest/gtest.h> <QtCore/QString> <QtCore/QByteArray>)
  endif()
  add_test(NAME ${folder} COMMAND test_${folder})
  set_tests_properties(${folder} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;RARIV_TESTSTORE=$<TARGET_FILE:qv-teststore>;RARIV_APP=$<TARGET_FILE:quenor-rariv>;RARIV_SOURCE=${PROJECT_SOURCE_DIR};RARIV_BUILD=${PROJECT_BINARY_DIR}"
    TIMEOUT 600)
endfunction()
