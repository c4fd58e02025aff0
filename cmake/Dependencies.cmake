# The framework's third-party libraries, each found through the package's own CMake or
# pkg-config files. The same file is installed beside the package configuration, so a
# program built against an installed Corvantis finds them the same way.
# The imported targets are global: the tests and the tools link some of them directly.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
# Window, rendering, text, sound and images (SDL2 and its companions), stack traces
# (libdw), 2D physics (Box2D), the immediate-mode GUI (Dear ImGui), HTTP (libcurl), zip
# reading (libarchive) and hashes (libcrypto).
foreach(_module "SDL2=sdl2" "SDL2_TTF=SDL2_ttf" "SDL2_MIXER=SDL2_mixer" "SDL2_IMAGE=SDL2_image" "LIBDW=libdw"
               "BOX2D=box2d" "IMGUI=imgui" "CURL=libcurl" "LIBARCHIVE=libarchive" "OPENSSL=libcrypto")
  string(REPLACE "=" ";" _module ${_module})
  list(GET _module 0 _prefix)
  list(GET _module 1 _name)
  # The web build has no stack-trace look-ups, no libcurl (the browser fetches) and no
  # libcrypto (what needs them is not built there).
  if(SKYBLAST_PLATFORM STREQUAL web AND _prefix MATCHES "^(LIBDW|CURL|OPENSSL)$")
    continue()
  endif()
  if(NOT TARGET PkgConfig::${_prefix})
    pkg_check_modules(${_prefix} REQUIRED IMPORTED_TARGET GLOBAL ${_name})
  endif()
endforeach()
