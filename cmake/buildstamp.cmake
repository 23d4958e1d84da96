# Fills the build stamp: version from the project, branch and short hash from git when available.
find_package(Git QUIET)
set(RAVLEN_GIT_BRANCH "")
set(RAVLEN_GIT_HASH "")
if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --abbrev-ref HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE RAVLEN_GIT_BRANCH
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE RAVLEN_GIT_HASH
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
string(TIMESTAMP RAVLEN_BUILD_DATE "%d/%m/%Y %H:%M")
set(RAVLEN_COMPILER "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  set(RAVLEN_ARCH "x86-64")
else()
  set(RAVLEN_ARCH "${CMAKE_SYSTEM_PROCESSOR}")
endif()
configure_file(${CMAKE_SOURCE_DIR}/foundation/fvbuild_config.hpp.in
               ${CMAKE_BINARY_DIR}/generated/fvbuild_config.hpp @ONLY)
