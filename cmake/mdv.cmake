# Libraries collect the .cpp files of their folders, so adding a source file needs no
# CMake edit (several people add files to one library at once).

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
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${A_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${A_DEPS})
endfunction()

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
  # Test code itself is built for compile speed (it is most of the build); the libraries
  # it exercises keep their full optimisation.
  target_compile_options(${exe} PRIVATE -O1)
  target_compile_definitions(${exe} PRIVATE
    MDV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/data"
    MDV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "${A_ENV}")
endfunction()
