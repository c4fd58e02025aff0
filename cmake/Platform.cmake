# The platform the build is for: "linux" natively, "web" under Emscripten. Where the two
# differ, a library keeps one header and a source per platform in src/linux/ and src/web/
# (any depth below src/); skyblast_library compiles only the build's own.
if(EMSCRIPTEN)
  set(SKYBLAST_PLATFORM web)
else()
  set(SKYBLAST_PLATFORM linux)
endif()
set(SKYBLAST_PLATFORMS linux web)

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
