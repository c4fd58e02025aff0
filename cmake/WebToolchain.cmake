# The web build: Emscripten's own toolchain file, and the libraries scripts/web-deps built
# for WebAssembly (build/web-deps/prefix) as the only place to look for packages.
get_filename_component(_skyblast_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(SKYBLAST_WEB_PREFIX "${_skyblast_root}/build/web-deps/prefix" CACHE PATH
    "Where scripts/web-deps installed the WebAssembly libraries")
if(NOT EXISTS "${SKYBLAST_WEB_PREFIX}/versions.txt")
  message(FATAL_ERROR "No WebAssembly libraries in ${SKYBLAST_WEB_PREFIX}: run scripts/web-deps first.")
endif()

if(NOT EMSCRIPTEN_ROOT_PATH)
  execute_process(COMMAND em-config EMSCRIPTEN_ROOT OUTPUT_VARIABLE EMSCRIPTEN_ROOT_PATH
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
include("${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake")

list(APPEND CMAKE_FIND_ROOT_PATH "${SKYBLAST_WEB_PREFIX}")
# GoogleTest is built once per exception model (cmake/Platform.cmake): the emulated
# model's copy is found first when the build uses it.
if(SKYBLAST_WEB_EXCEPTIONS STREQUAL js)
  list(APPEND CMAKE_PREFIX_PATH "${SKYBLAST_WEB_PREFIX}/js-exceptions")
endif()
list(APPEND CMAKE_PREFIX_PATH "${SKYBLAST_WEB_PREFIX}")
# pkg-config reads only the prefix's .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${SKYBLAST_WEB_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# Emscripten's JS tools find their node modules here.
set(ENV{NODE_PATH} "/usr/share/nodejs")
# Node 20 has a fetch of its own that this Emscripten's output trips over.
set(CMAKE_CROSSCOMPILING_EMULATOR "/usr/bin/node;--no-experimental-fetch" CACHE FILEPATH
    "Runs the web build's programs (tests, tools) under node" FORCE)
# Dear ImGui's SDL backends, as sources (scripts/web-deps keeps them there).
set(CORVANTIS_IMGUI_BACKENDS_DIR "${SKYBLAST_WEB_PREFIX}/share/imgui/backends" CACHE PATH
    "Folder holding Dear ImGui's backend sources")
# The links run Emscripten's JS tools, which need NODE_PATH: set for every link, so a build
# started without the preset (cmake --build build/web) links too.
set(CMAKE_C_LINKER_LAUNCHER /usr/bin/env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER /usr/bin/env NODE_PATH=/usr/share/nodejs)
