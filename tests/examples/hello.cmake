# Builds and tests examples/hello against an installed prefix and as a subproject.
#   cmake -DSOURCE=<checkout> -DBUILD=<this build> -DWORK=<folder> -DGENERATOR=... -DBUILD_TYPE=...
#         -DCXX=<c++ compiler> -DC=<c compiler> -P hello.cmake
# Two compiles at a time: the test asks CTest for two processors.
set(cores 2)

function(run what)
  string(TIMESTAMP start "%s")
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(TIMESTAMP end "%s")
  math(EXPR seconds "${end} - ${start}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
  message(STATUS "${what}: ${seconds} s")
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

# build_and_test(NAME folder ARGS configure-arguments...)
function(build_and_test name)
  set(dir ${WORK}/${name})
  run("${name}: configure" ${CMAKE_COMMAND} -S ${SOURCE}/examples/hello -B ${dir} -G ${GENERATOR}
      -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${C} ${ARGN})
  run("${name}: build" ${CMAKE_COMMAND} --build ${dir} -j ${cores})
  run("${name}: tests" ${CMAKE_CTEST_COMMAND} --test-dir ${dir} --output-on-failure)
  if(NOT last_output MATCHES "100% tests passed")
    message(FATAL_ERROR "${name}: the example's tests did not all pass:\n${last_output}")
  endif()
  if(NOT EXISTS ${dir}/bin/hello)
    message(FATAL_ERROR "${name}: no hello program was built")
  endif()
endfunction()

# Against the installed framework: a fresh prefix and a fresh configuration each time.
set(prefix ${WORK}/prefix)
file(REMOVE_RECURSE ${prefix} ${WORK}/installed)
run("install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} --component corvantis)
foreach(needed include/corvantis/corvantis/version.h include/corvantis/engine/runtime.h)
  if(NOT EXISTS ${prefix}/${needed})
    message(FATAL_ERROR "the installed prefix has no ${needed}")
  endif()
endforeach()
# The package's version file: 0.1 is this version; 0.2 or 1.0 asks for another.
set(versions ${WORK}/versions)
file(REMOVE_RECURSE ${versions})
file(WRITE ${versions}/CMakeLists.txt [=[
cmake_minimum_required(VERSION 3.25)
project(Versions CXX)
foreach(wanted 0.2 1.0 0.1 0.1.0)
  find_package(Corvantis ${wanted} QUIET)
  message(STATUS "Corvantis ${wanted}: ${Corvantis_FOUND}")
endforeach()
]=])
run("versions" ${CMAKE_COMMAND} -S ${versions} -B ${versions}/build -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_PREFIX_PATH=${prefix})
foreach(line "0.2: 0" "1.0: 0" "0.1: 1" "0.1.0: 1")
  if(NOT last_output MATCHES "Corvantis ${line}")
    message(FATAL_ERROR "find_package(Corvantis) with the version wanted did not give ${line}:\n${last_output}")
  endif()
endforeach()

build_and_test(installed -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
file(STRINGS ${WORK}/installed/CMakeCache.txt found REGEX "^Corvantis_DIR:")
if(NOT found MATCHES "${prefix}")
  message(FATAL_ERROR "the example found a Corvantis other than the installed one: ${found}")
endif()

# As a subproject of the example, from the checkout.
build_and_test(subproject -DCORVANTIS_SOURCE_DIR=${SOURCE})
