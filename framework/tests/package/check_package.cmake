# Installs the build tree's framework package into a fresh folder, builds the outside
# programs against it (no C++ standard of their own, the services linked without
# naming their component, the archives inside a shared library) and runs them on a
# small record. A program that only computes must link without libcurl and chmlib: its
# link line is checked for them.
foreach(var MDV_BUILD_DIR MDV_CHECK_SOURCE MDV_CHECK_DIR MDV_GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${MDV_CHECK_DIR})
set(prefix ${MDV_CHECK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${MDV_BUILD_DIR} --prefix ${prefix} --component mdv_framework)

set(windows OFF)
if(MDV_WITH_WINDOWS)
  set(windows ON)
endif()
set(configure ${CMAKE_COMMAND} -S ${MDV_CHECK_SOURCE} -B ${MDV_CHECK_DIR}/build
    -G ${MDV_GENERATOR} -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix}
    -DWITH_WINDOWS=${windows})
if(MDV_MAKE_PROGRAM)
  list(APPEND configure -DCMAKE_MAKE_PROGRAM=${MDV_MAKE_PROGRAM})
endif()
if(MDV_CXX_COMPILER)
  list(APPEND configure -DCMAKE_CXX_COMPILER=${MDV_CXX_COMPILER})
endif()
run(${configure})
run(${CMAKE_COMMAND} --build ${MDV_CHECK_DIR}/build --verbose)

# No standard is set in the outside project: the one it compiles with comes from the
# package's targets.
if(NOT run_output MATCHES "-std=(gnu|c)\\+\\+20[^\n]*-c [^\n]*arias_from_file.cpp")
  message(FATAL_ERROR "arias_from_file was not compiled as C++20:\n${run_output}")
endif()

# The computing program's link line: the archives and FreeType/fontconfig, nothing of
# the help files or mail.
string(REGEX MATCH "[^\n]*-o arias_from_file [^\n]*" link "${run_output}")
if(link STREQUAL "")
  message(FATAL_ERROR "no link line for arias_from_file in:\n${run_output}")
endif()
if(link MATCHES "curl|chm|pugixml")
  message(FATAL_ERROR "arias_from_file links more than it computes with:\n${link}")
endif()

# The services read help files: chmlib is linked there, though the project asked for
# no component.
string(REGEX MATCH "[^\n]*-o framework_by_name [^\n]*" link "${run_output}")
if(NOT link MATCHES "libchm")
  message(FATAL_ERROR "framework_by_name links without chmlib:\n${link}")
endif()

file(WRITE ${MDV_CHECK_DIR}/record.txt "t a\n0 0\n1 1\n2 0\n")
run(${MDV_CHECK_DIR}/build/arias_from_file ${MDV_CHECK_DIR}/record.txt)
if(NOT run_output STREQUAL "samples 3 Ia 0.160187 n 1.000000 TD 1.000000\n")
  message(FATAL_ERROR "arias_from_file printed: ${run_output}")
endif()
run(${MDV_CHECK_DIR}/build/framework_by_name)
# The archives inside a shared library, loaded by a program.
run(${MDV_CHECK_DIR}/build/plugin_host)
if(NOT run_output STREQUAL "objects 6 Ia 0.160187\n")
  message(FATAL_ERROR "plugin_host printed: ${run_output}")
endif()
if(windows)
  set(ENV{QT_QPA_PLATFORM} offscreen)
  run(${MDV_CHECK_DIR}/build/windows/arias_window)
endif()
message(STATUS "outside program built and run against ${prefix}")
