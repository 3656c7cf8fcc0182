# Libraries collect the .cpp files of their folders, so adding a source file needs no
# CMake edit (several people add files to one library at once).

# $<LINK_LIBRARY:MDV_ALWAYS_NEEDED,lib>: a shared library the program keeps although only
# weak references use it (the linker's --as-needed would drop it).
set(CMAKE_LINK_LIBRARY_USING_MDV_ALWAYS_NEEDED
    "LINKER:--push-state,--no-as-needed" "<LIBRARY>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_MDV_ALWAYS_NEEDED_SUPPORTED TRUE)

# mdv_library(<target> DIRS <folder>... [DEPS <target>...])
function(mdv_library target)
  cmake_parse_arguments(A "" "" "DIRS;DEPS" ${ARGN})
  set(srcs)
  foreach(d IN LISTS A_DIRS)
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    # A library whose sources are still to come: headers only.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
    target_link_libraries(${target} INTERFACE ${A_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  # Installed targets take their include folder from install(TARGETS ... INCLUDES).
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${target} PUBLIC ${A_DEPS})
  mdv_unity_library(${target})
endfunction()

# mdv_unity_library(<target>)
# Library files compiled in batches: each file parsed about 85,000 lines of mostly the same
# standard headers and generated the same template code again at -O3. Every library
# compiles as one file, so any batching works: helpers two files name are shared or
# renamed, and scripts/unity_check names those a batch could bind across files.
function(mdv_unity_library target)
  if(MDV_UNITY_LIBS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${MDV_UNITY_LIBS_BATCH})
  endif()
endfunction()

# Test files compiled on their own, outside the batches. Every test executable compiles
# as one file, so any batching of its files works: helpers whose names another test file
# of the executable also uses sit in a namespace named after the file, and GoogleTest's
# names are written ::testing:: where a helper namespace `testing` is in sight. A file
# that cannot yet goes here.
set(MDV_UNITY_SKIP)

# Seconds any one test may run before CTest stops it: the longest takes well under a
# minute on a busy machine, and a test that hangs would otherwise hold the suite for
# CTest's default of 1,500 s.
set(MDV_TEST_TIMEOUT 300)

# mdv_tests(<library> [DIR <folder>] [DEPS <target>...] [ENV <VAR=value>...])
# One test executable per library; fixtures are found through MDV_TEST_DATA.
function(mdv_tests lib)
  cmake_parse_arguments(A "" "DIR" "DEPS;ENV" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR tests)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(exe ${lib}_tests)
  add_executable(${exe} ${srcs})
  target_link_libraries(${exe} PRIVATE ${lib} ${A_DEPS} GTest::gmock GTest::gtest_main)
  # Test code itself is built for compile speed (it is most of the build; -Og compiles
  # a third faster than -O1); the libraries it exercises keep their full optimisation.
  target_compile_options(${exe} PRIVATE -Og)
  if(MDV_UNITY_TESTS)
    # Each test file pays for loading the precompiled header and instantiating the same
    # GoogleTest templates: compiling a few files as one pays that once.
    set_target_properties(${exe} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${MDV_UNITY_TESTS_BATCH})
    foreach(src IN LISTS srcs)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      if(rel IN_LIST MDV_UNITY_SKIP)
        set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  # The paths go through a generated header, not the command line, so that only the
  # files that use them change between checkouts and the compiler cache serves the rest.
  set(paths_dir ${CMAKE_CURRENT_BINARY_DIR}/${exe}_paths)
  file(CONFIGURE OUTPUT ${paths_dir}/mdv_test_paths.h CONTENT
    "#pragma once\n#define MDV_TEST_DATA \"${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/data\"\n#define MDV_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\"\n")
  target_include_directories(${exe} PRIVATE ${paths_dir})
  # An empty ENVIRONMENT would take the next key as its value.
  if(A_ENV)
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
      PROPERTIES TIMEOUT ${MDV_TEST_TIMEOUT} ENVIRONMENT "${A_ENV}")
  else()
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT ${MDV_TEST_TIMEOUT})
  endif()
  # Decided once the directory has added the rest of the links (Qt, CGAL), where their
  # imported targets are visible. (A deferred call reads its arguments when it runs.)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _mdv_test_pch [[${exe}]])")
endfunction()

# Every test file starts with GoogleTest and the same standard headers: parsing them was
# most of each test file's compile time. They are precompiled once per set of compile
# flags and the test executables with that set reuse the result. GCC refuses a header
# precompiled with other flags (-fPIC, -frounding-math...), so the set is read from the
# libraries a test links: Qt brings -fPIC, CGAL its own flags.
set(MDV_TEST_PCH_HEADERS
  <gtest/gtest.h> <algorithm> <array> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <limits> <map> <memory> <optional> <random> <set>
  <sstream> <string> <utility> <vector> <unistd.h>)
# Tests on Qt also share its widgets' headers.
set(MDV_QT_TEST_PCH_HEADERS
  <QApplication> <QComboBox> <QLabel> <QLineEdit> <QPushButton> <QTableView> <QWidget>)

# Appends to <out> the libraries in <target>'s link closure that change compile flags.
function(_mdv_flag_libraries target out)
  set(seen ${${out}})
  set(todo ${target})
  list(LENGTH todo n)
  while(n GREATER 0)
    list(POP_FRONT todo t)
    list(LENGTH todo n)
    # Imported targets are seen only in the directories that found them: go by name.
    if(t MATCHES "^Qt6::")
      list(APPEND seen Qt6::Widgets)
      continue()
    elseif(t MATCHES "^CGAL::")
      list(APPEND seen ${t})
      continue()
    elseif(NOT TARGET ${t} OR t IN_LIST visited)
      continue()
    endif()
    list(APPEND visited ${t})
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(links ${t} LINK_LIBRARIES)
    get_target_property(ilinks ${t} INTERFACE_LINK_LIBRARIES)
    foreach(l IN LISTS links ilinks)
      # $<LINK_ONLY:x> carries no compile flags.
      if(l AND NOT l MATCHES "^\\$<")
        list(APPEND todo ${l})
      endif()
    endforeach()
    list(LENGTH todo n)
  endwhile()
  list(REMOVE_DUPLICATES seen)
  list(SORT seen)
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_mdv_test_pch exe)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  set(flag_libs)
  _mdv_flag_libraries(${exe} flag_libs)
  string(MAKE_C_IDENTIFIER "mdv_test_pch_${flag_libs}" donor)
  if(NOT TARGET ${donor})
    # A do-nothing test executable whose only job is to hold the precompiled header; it
    # compiles with exactly the flags of the tests that share it.
    set(main ${PROJECT_BINARY_DIR}/mdv_test_pch_main.cpp)
    if(NOT EXISTS ${main})
      file(WRITE ${main} "int main() { return 0; }\n")
    endif()
    add_executable(${donor} EXCLUDE_FROM_ALL ${main})
    target_link_libraries(${donor} PRIVATE ${flag_libs} GTest::gmock GTest::gtest)
    target_compile_options(${donor} PRIVATE -Og)
    set(headers ${MDV_TEST_PCH_HEADERS})
    if("Qt6::Widgets" IN_LIST flag_libs)
      list(APPEND headers ${MDV_QT_TEST_PCH_HEADERS})
    endif()
    target_precompile_headers(${donor} PRIVATE ${headers})
  endif()
  set_target_properties(${exe} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${donor})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # Through a precompiled <string>, GCC 12 reports -Warray-bounds and -Wstringop-*
    # on std::string concatenation inside libstdc++: the false positive CMakeLists.txt
    # silences for -Wrestrict, fixed in GCC 13.
    target_compile_options(${exe} PRIVATE -Wno-array-bounds -Wno-stringop-overflow
                           -Wno-stringop-overread)
  endif()
endfunction()
