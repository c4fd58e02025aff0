# Shared build settings and small helpers for the project's targets.
include(${CMAKE_CURRENT_LIST_DIR}/Platform.cmake)

# The warnings and code generation settings of this project's own code. Linked privately
# and only in the build tree, so nothing of it reaches a program built on the framework.
add_library(skyblast_options INTERFACE)
target_compile_options(skyblast_options INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
  # A local that hides another local or a parameter. GCC can warn of exactly that;
  # Clang's nearest group also covers uncaptured locals seen from a lambda.
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
  $<$<CXX_COMPILER_ID:Clang>:-Wshadow -Wshadow-uncaptured-local>
  # The stack traces find the source line of an address through the address-range
  # table of the debug information, which Clang leaves out unless asked.
  $<$<AND:$<CXX_COMPILER_ID:Clang>,$<NOT:$<PLATFORM_ID:Emscripten>>>:-gdwarf-aranges>
  # The fixed-step game must give the same result on every build.
  -ffp-contract=off
  # The code is position independent, but no definition is ever replaced at load time,
  # so calls within a library may be inlined. (WebAssembly has no such loading.)
  $<$<NOT:$<PLATFORM_ID:Emscripten>>:-fno-semantic-interposition>)
if(CORVANTIS_WERROR)
  target_compile_options(skyblast_options INTERFACE -Werror)
endif()

# skyblast_library(NAME target DIR folder [SOURCES file...] [DEPS ...] [PRIVATE_DEPS ...])
# A library made of folder/src/**/*.cpp (or only the SOURCES given, relative to folder/src,
# when one folder holds more than one library) with folder/include as its public headers.
function(skyblast_library)
  cmake_parse_arguments(ARG "" "NAME;DIR" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${ARG_DIR}/src/ OUTPUT_VARIABLE sources)
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/src/*.cpp)
  endif()
  skyblast_platform_filter(sources)
  add_library(${ARG_NAME} STATIC ${sources})
  target_include_directories(${ARG_NAME} PUBLIC $<BUILD_INTERFACE:${ARG_DIR}/include> PRIVATE ${ARG_DIR}/src)
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} PRIVATE $<BUILD_INTERFACE:skyblast_options> ${ARG_PRIVATE_DEPS})
endfunction()

# corvantis_library(NAME target DIR folder [SOURCES file...] [DEPS ...] [PRIVATE_DEPS ...])
# A library of the framework, made as skyblast_library makes one. Programs built on the
# framework name it Corvantis::<name>, where <name> is the target's name without its
# "corvantis_" (Corvantis::core for corvantis_core, Corvantis::engine for engine), in
# this build through an alias and in an installed one through the exported targets.
# The installed headers of every framework library share one folder of their own,
# include/corvantis, so that their engine/ and platform/ never meet another package's.
function(corvantis_library)
  cmake_parse_arguments(ARG "" "NAME;DIR" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  skyblast_library(${ARGN})
  string(REGEX REPLACE "^corvantis_" "" exported ${ARG_NAME})
  set_target_properties(${ARG_NAME} PROPERTIES EXPORT_NAME ${exported} OUTPUT_NAME corvantis_${exported})
  add_library(Corvantis::${exported} ALIAS ${ARG_NAME})
  target_include_directories(${ARG_NAME} PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/corvantis>)
  set_property(GLOBAL APPEND PROPERTY CORVANTIS_LIBRARIES ${ARG_NAME})
  set_property(GLOBAL APPEND PROPERTY CORVANTIS_HEADER_DIRS ${ARG_DIR}/include)
endfunction()

# corvantis_collection(NAME target EXPORT name LIBRARIES ...)
# A library that only gathers others (Corvantis::assets gathers the four assets libraries).
function(corvantis_collection)
  cmake_parse_arguments(ARG "" "NAME;EXPORT" "LIBRARIES" ${ARGN})
  add_library(${ARG_NAME} INTERFACE)
  target_link_libraries(${ARG_NAME} INTERFACE ${ARG_LIBRARIES})
  set_target_properties(${ARG_NAME} PROPERTIES EXPORT_NAME ${ARG_EXPORT})
  add_library(Corvantis::${ARG_EXPORT} ALIAS ${ARG_NAME})
  set_property(GLOBAL APPEND PROPERTY CORVANTIS_LIBRARIES ${ARG_NAME})
endfunction()

# skyblast_test(NAME target DIR folder DEPS ...)
# One GoogleTest executable from the .cpp files of the folder (not its subfolders, which
# hold test executables of their own), registered with CTest. Every case runs through
# SKYBLAST_RUN_FRESH, in a new temporary folder of its own, and finds the programs the
# build made through SKYBLAST_TEST_BIN_DIR, never through the folder it runs in.
function(skyblast_test)
  cmake_parse_arguments(ARG "" "NAME;DIR" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  add_executable(${ARG_NAME} ${sources})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock skyblast_options)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${ARG_NAME} PRIVATE "SKYBLAST_TEST_BIN_DIR=\"${SKYBLAST_BIN_DIR}\"")
  # CTest puts a target's emulator in front of each of its test commands (and the listing
  # of its cases), which makes it the launcher this CMake version otherwise lacks.
  # (In the web build the program is a script, which the launcher hands to node.)
  set(launcher ${SKYBLAST_RUN_FRESH} ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_target_properties(${ARG_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}")
endfunction()

# skyblast_add_subdirectories()
# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
macro(skyblast_add_subdirectories)
  file(GLOB _children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_child ${_children})
    skyblast_platform_builds(${_child} _built)
    if(IS_DIRECTORY ${_child} AND EXISTS ${_child}/CMakeLists.txt AND _built)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()
