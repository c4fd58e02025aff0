# Exit statuses a script sees: a remembered refusal of consent quits with 3 and says why;
# an unknown screen for --show-ui fails with 1 and writes no picture.
# Run with -DSKYBLAST=<binary> -DWORK=<scratch folder>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{DISPLAY} "")
set(ENV{WAYLAND_DISPLAY} "")

function(expect_status what status)
  if(NOT "${ARGN}" STREQUAL "${status}")
    message(FATAL_ERROR "${what}: exit status ${ARGN}, expected ${status}")
  endif()
endfunction()

foreach(extra "" "--autoplay")
  execute_process(COMMAND ${SKYBLAST} --headless --consent no --data-dir ${WORK}/data
                  RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
  expect_status("--consent no" 3 ${status})
  # The next run remembers the refusal.
  execute_process(COMMAND ${SKYBLAST} --headless ${extra} --frames 600 --data-dir ${WORK}/data
                  RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
  expect_status("a remembered refusal ${extra}" 3 ${status})
  string(FIND "${err}" "consent was refused; run with --consent yes to play" at)
  if(at LESS 0)
    message(FATAL_ERROR "a remembered refusal ${extra} printed: ${err}")
  endif()
endforeach()

execute_process(COMMAND ${SKYBLAST} --headless --consent yes --frames 5 --data-dir ${WORK}/data
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
expect_status("--consent yes after a refusal" 0 ${status})

execute_process(COMMAND ${SKYBLAST} --headless --show-ui NoSuchScreen --screenshot ${WORK}/none.png
                        --data-dir ${WORK}/data
                RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
expect_status("--show-ui of an unknown screen" 1 ${status})
if(EXISTS ${WORK}/none.png)
  message(FATAL_ERROR "--show-ui of an unknown screen wrote a picture")
endif()
execute_process(COMMAND ${SKYBLAST} --headless --show-ui UIMain --screenshot ${WORK}/main.png
                        --data-dir ${WORK}/data
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
expect_status("--show-ui UIMain" 0 ${status})
if(NOT EXISTS ${WORK}/main.png)
  message(FATAL_ERROR "--show-ui UIMain wrote no picture")
endif()

# Scripted presses: a malformed list is a bad option; a good one plays.
foreach(bad "pause" "10:jump" "x:pause" "10:pause," ",10:pause" "")
  execute_process(COMMAND ${SKYBLAST} --headless --press "${bad}" --frames 5 --data-dir ${WORK}/data
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  expect_status("--press ${bad}" 2 ${status})
endforeach()
execute_process(COMMAND ${SKYBLAST} --headless --consent yes --press 20:confirm,25:confirm --frames 60
                        --data-dir ${WORK}/data
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
expect_status("--press 20:confirm,25:confirm" 0 ${status})
