# Third-party libraries, all from the distribution's packages (see scripts/packages.txt).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)

if(SKYBLAST_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(SKYBLAST_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
