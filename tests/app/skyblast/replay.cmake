# Replays as a script meets them: a recorded autoplay run plays back to the same lines and
# summary; a damaged one fails with 1 and says why; and the
# committed replay of a window run still ends with its recorded summary.
# Run with -DSKYBLAST=<binary> -DWORK=<scratch folder> -DWINDOW_RUN=<committed replay>
#          -DWINDOW_SUMMARY=<its summary line>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{DISPLAY} "")
set(ENV{WAYLAND_DISPLAY} "")

function(run_skyblast out status)
  execute_process(COMMAND ${SKYBLAST} ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE text ERROR_VARIABLE err)
  # The closing line names the run's own data folder: not part of the run.
  string(REGEX REPLACE "skyblast: ran [^\n]*\n" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
  set(${status} "${code}" PARENT_SCOPE)
  set(last_error "${err}" PARENT_SCOPE)
endfunction()

run_skyblast(recorded status --headless --autoplay --levels 3 --seed 5 --verbose --data-dir ${WORK}/data
             --record ${WORK}/run.replay)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/run.replay)
  message(FATAL_ERROR "recording failed (${status}): ${last_error}")
endif()
run_skyblast(replayed status --replay ${WORK}/run.replay --verbose)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "replay failed (${status}): ${last_error}")
endif()
if(NOT recorded STREQUAL replayed)
  message(FATAL_ERROR "the replay differs from the run:\n--- run\n${recorded}--- replay\n${replayed}")
endif()
string(FIND "${replayed}" "summary levels 3 " at)
if(at LESS 0)
  message(FATAL_ERROR "no summary in the replay:\n${replayed}")
endif()

# A damaged replay: the first 40 bytes of the recorded one.
file(READ ${WORK}/run.replay bytes LIMIT 40)
file(WRITE ${WORK}/cut.replay "${bytes}")
run_skyblast(out status --replay ${WORK}/cut.replay)
if(NOT status EQUAL 1 OR NOT last_error MATCHES "skyblast: the replay")
  message(FATAL_ERROR "a damaged replay: status ${status}, said: ${last_error}")
endif()

if(WINDOW_RUN)
  run_skyblast(out status --replay ${WINDOW_RUN})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the committed window run did not replay (${status}): ${last_error}")
  endif()
  string(FIND "${out}" "${WINDOW_SUMMARY}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the committed window run ends otherwise now:\n${out}\nexpected: ${WINDOW_SUMMARY}")
  endif()
endif()
