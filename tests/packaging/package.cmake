# cmake -DBUILD=<build folder> -DWORK=<folder> -DVERSION=<x.y.z> -P package.cmake
# (a relative WORK is taken from the folder the script starts in)
get_filename_component(WORK "${WORK}" ABSOLUTE)
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
    WORKING_DIRECTORY ${WORK})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/root ${WORK}/elsewhere)
run(cpack --config ${BUILD}/CPackConfig.cmake -B ${WORK}/out)
set(deb ${WORK}/out/skyblast_${VERSION}_amd64.deb)
if(NOT EXISTS ${deb})
  file(GLOB made ${WORK}/out/*.deb)
  message(FATAL_ERROR "no ${deb}; CPack made: ${made}")
endif()

# The control data: the name, and every library the programs need named as a dependency
# (the two the engine opens itself cannot be found by looking at the programs).
run(dpkg-deb --field ${deb} Package Version Depends)
foreach(expected "Package: skyblast" "Version: ${VERSION}" "libsdl2-2.0-0" "libsdl2-mixer-2.0-0" "libcurl4"
                 "libsdl2-ttf-2.0-0" "libsdl2-image-2.0-0" "libbox2d2" "libarchive13" "libdw1" "libssl3")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package's control data lacks ${expected}:\n${out}")
  endif()
endforeach()

# The layout: programs, content, desktop entry and icon, and nothing of the framework's
# own installation (libraries, headers, package configuration).
run(dpkg-deb --contents ${deb})
set(listing "${out}")
foreach(expected ./usr/bin/skyblast ./usr/bin/skyblast-store ./usr/share/skyblast/Resources/GameRoot.json
                 ./usr/share/skyblast/StreamingAssets/ ./usr/share/applications/skyblast.desktop
                 ./usr/share/icons/hicolor/scalable/apps/skyblast.svg ./usr/share/icons/hicolor/256x256/apps/skyblast.png)
  string(FIND "${listing}" " ${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package has no ${expected}:\n${listing}")
  endif()
endforeach()
foreach(unwanted ./usr/include/ ./usr/lib/ ./usr/share/skyblast/Resources/Demo/)
  string(FIND "${listing}" " ${unwanted}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the package holds ${unwanted}")
  endif()
endforeach()

# Unpacked, the game finds its content in share/skyblast and plays a level from another
# folder, into a data folder it makes.
run(dpkg-deb --extract ${deb} ${WORK}/root)
execute_process(COMMAND ${WORK}/root/usr/bin/skyblast --headless --autoplay --levels 1 --data-dir ${WORK}/data
  WORKING_DIRECTORY ${WORK}/elsewhere RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "summary levels 1 " OR NOT EXISTS ${WORK}/data/GameData.bytes)
  message(FATAL_ERROR "the unpacked game did not play its level (${status}):\n${out}\n${err}")
endif()
