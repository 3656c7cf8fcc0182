# The framework library as a CMake package for programs outside the project:
# `cmake --install` puts the archives, the public headers and MendrovaFramework's
# config, version and target files under the prefix (component mdv_framework).
# framework/ui adds its own export set when the windows are built.
include(CMakePackageConfigHelpers)

set(MDV_FRAMEWORK_VERSION 1.0.0)
# framework/ui reads the folders too.
set(MDV_PACKAGE_DIR lib/cmake/MendrovaFramework CACHE INTERNAL "")
set(MDV_INCLUDE_DIR include/mendrova CACHE INTERNAL "")

# What an outside program builds with: the standard the headers are written in (a
# compiler's default may be older), and code a shared library (a plug-in, a Python
# extension) can take in. Inside the program's own link the linker turns the position-
# independent accesses back into direct ones; without semantic interposition the
# compiler still inlines and calls directly within the archives.
foreach(target mdv_base mdv_platform mdv_framework_engineering mdv_framework)
  target_compile_features(${target} PUBLIC cxx_std_20)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  endif()
endforeach()

# The calculations and the services are exported apart, so that the package defines
# the services' target only where what they link is found.
install(TARGETS mdv_base mdv_platform mdv_framework_engineering
        EXPORT MendrovaFrameworkTargets
        ARCHIVE DESTINATION lib COMPONENT mdv_framework
        INCLUDES DESTINATION ${MDV_INCLUDE_DIR})
install(EXPORT MendrovaFrameworkTargets NAMESPACE Mendrova:: DESTINATION ${MDV_PACKAGE_DIR}
        COMPONENT mdv_framework)
install(TARGETS mdv_framework EXPORT MendrovaFrameworkServicesTargets
        ARCHIVE DESTINATION lib COMPONENT mdv_framework
        INCLUDES DESTINATION ${MDV_INCLUDE_DIR})
install(EXPORT MendrovaFrameworkServicesTargets NAMESPACE Mendrova::
        DESTINATION ${MDV_PACKAGE_DIR} COMPONENT mdv_framework)
# Public headers keep their folders ("framework/engineering/accelerogram.h"); private
# ones (_p.h) stay behind.
foreach(dir base platform framework/engineering framework/services)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/ DESTINATION ${MDV_INCLUDE_DIR}/${dir}
          COMPONENT mdv_framework FILES_MATCHING PATTERN "*.h"
          PATTERN "*_p.h" EXCLUDE PATTERN "tests" EXCLUDE PATTERN "qt" EXCLUDE)
endforeach()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/MendrovaFrameworkConfig.cmake.in
  ${PROJECT_BINARY_DIR}/MendrovaFrameworkConfig.cmake INSTALL_DESTINATION ${MDV_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/MendrovaFrameworkConfigVersion.cmake
  VERSION ${MDV_FRAMEWORK_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/MendrovaFrameworkConfig.cmake
              ${PROJECT_BINARY_DIR}/MendrovaFrameworkConfigVersion.cmake
        DESTINATION ${MDV_PACKAGE_DIR} COMPONENT mdv_framework)

# An outside program built against the installed package in a fresh folder: installs
# this build tree's archives (nothing is rebuilt), configures, builds and runs it.
add_test(NAME framework_package COMMAND ${CMAKE_COMMAND}
  -DMDV_BUILD_DIR=${PROJECT_BINARY_DIR}
  -DMDV_CHECK_SOURCE=${PROJECT_SOURCE_DIR}/framework/tests/package
  -DMDV_CHECK_DIR=${PROJECT_BINARY_DIR}/framework_package_check
  -DMDV_GENERATOR=${CMAKE_GENERATOR}
  -DMDV_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
  -DMDV_CXX_COMPILER=${CMAKE_CXX_COMPILER}
  -DMDV_WITH_WINDOWS=${MDV_BUILD_PROGRAM}
  -P ${PROJECT_SOURCE_DIR}/framework/tests/package/check_package.cmake)
set_tests_properties(framework_package PROPERTIES TIMEOUT ${MDV_TEST_TIMEOUT})
