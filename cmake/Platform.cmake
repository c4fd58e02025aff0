# The platform the build is for: "linux" natively, "web" under Emscripten. Where the two
# differ, a library keeps one header and a source per platform in src/linux/ and src/web/
# (any depth below src/); skyblast_library compiles only the build's own.
if(EMSCRIPTEN)
  set(SKYBLAST_PLATFORM web)
else()
  set(SKYBLAST_PLATFORM linux)
endif()
set(SKYBLAST_PLATFORMS linux web)
# Folders are named relative to this project's root, which is not the build's top when the
# framework is added to another project.
set(SKYBLAST_PLATFORM_ROOT ${PROJECT_SOURCE_DIR})

# skyblast_platform_filter(LIST_VARIABLE): drops the sources of the other platforms.
function(skyblast_platform_filter var)
  set(others ${SKYBLAST_PLATFORMS})
  list(REMOVE_ITEM others ${SKYBLAST_PLATFORM})
  set(kept ${${var}})
  foreach(other ${others})
    list(FILTER kept EXCLUDE REGEX "/src/(.*/)?${other}/[^/]*$")
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# The folders (relative to the source root) the web build leaves out: what needs threads,
# sockets, a dynamic loader or other processes. (The downloads and unzip jobs are built:
# their work is asynchronous transfers and background work, pumped from the frame loop.) Of the test suites it builds only those listed
# in SKYBLAST_WEB_TESTS: the ones that need none of those.
set(SKYBLAST_WEB_LEFT_OUT
  net/proto net/socket bench fuzz examples packaging
  app/corvantis-demo app/skyblast-balance app/skyblast-pack)
set(SKYBLAST_WEB_TESTS
  tests/engine/compat tests/engine/background tests/engine/curve tests/engine/physics tests/assets/config tests/game/data
  tests/game/level tests/game/actors tests/game/anim tests/game/ui tests/script/hash tests/web tests/web/fetch)

# skyblast_platform_builds(DIR OUT): OUT is true when the folder DIR (absolute, or relative
# to the source root) is built for this platform.
function(skyblast_platform_builds dir out)
  if(IS_ABSOLUTE ${dir})
    file(RELATIVE_PATH rel ${SKYBLAST_PLATFORM_ROOT} ${dir})
  else()
    set(rel ${dir})
  endif()
  set(result TRUE)
  if(SKYBLAST_PLATFORM STREQUAL web)
    foreach(left ${SKYBLAST_WEB_LEFT_OUT})
      if(rel STREQUAL left OR rel MATCHES "^${left}/")
        set(result FALSE)
      endif()
    endforeach()
    if(rel MATCHES "^tests/" AND NOT rel IN_LIST SKYBLAST_WEB_TESTS)
      set(result FALSE)
    endif()
  elseif(rel MATCHES "^tests/web(/|$)")
    set(result FALSE)
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The web build's compile and link settings. Code throws and catches exceptions, which
# Emscripten supports only when asked to at both steps, in one of two models chosen by
# SKYBLAST_WEB_EXCEPTIONS: "wasm", WebAssembly's own exceptions, or "js", emulated through
# JavaScript. The emulation sends every call that may throw past a destructor or into a
# catch out to JavaScript and back (a frame makes thousands of them), so the headless game
# runs markedly slower with it and its wasm is bigger. (With WebAssembly's exceptions a
# JavaScript throw through C++ frames runs their destructors: the page's frame loop is
# handed to the browser without one, see engine/src/web/frame_loop.cpp.) Programs run under
# node (the tests, the headless game) read and write the real file system in place, flushed
# by node's own fsync (web_node_fsync.js); an executable with the SKYBLAST_WEB_PAGE property
# set is a page instead (see web/). Nothing is built with -pthread: the page needs no
# cross-origin isolation and can be served from anywhere.
if(SKYBLAST_PLATFORM STREQUAL web)
  set(SKYBLAST_WEB_EXCEPTIONS wasm CACHE STRING "The web build's exception model: wasm or js")
  set_property(CACHE SKYBLAST_WEB_EXCEPTIONS PROPERTY STRINGS wasm js)
  if(SKYBLAST_WEB_EXCEPTIONS STREQUAL wasm)
    set(_exceptions -fwasm-exceptions)
  elseif(SKYBLAST_WEB_EXCEPTIONS STREQUAL js)
    set(_exceptions -fexceptions)
  else()
    message(FATAL_ERROR "SKYBLAST_WEB_EXCEPTIONS is wasm or js, not '${SKYBLAST_WEB_EXCEPTIONS}'")
  endif()
  # Its libc++ has coroutines only under std::experimental (see engine/std_compat.h).
  add_compile_options(${_exceptions} -Wno-deprecated-experimental-coroutine)
  set(_page "$<BOOL:$<TARGET_PROPERTY:SKYBLAST_WEB_PAGE>>")
  # SDL's audio reaches these library functions only from JavaScript. (A file: the names
  # start with '$', which no shell or build tool should see.)
  set(_library_funcs ${PROJECT_BINARY_DIR}/web_library_funcs.json)
  file(WRITE ${_library_funcs} [=[["$autoResumeAudioContext", "$dynCall"]]=])
  add_link_options(
    ${_exceptions} -sALLOW_MEMORY_GROWTH=1 -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${_library_funcs}
    "$<$<NOT:${_page}>:-sNODERAWFS=1;-sEXIT_RUNTIME=1;-sENVIRONMENT=node;--js-library;${CMAKE_CURRENT_LIST_DIR}/web_node_fsync.js>"
    "$<${_page}:-sENVIRONMENT=web;-sMINIFY_HTML=0;-lidbfs.js>")
endif()
