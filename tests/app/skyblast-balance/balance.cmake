# Runs skyblast-balance over 2 seeds of 2 levels and checks the table it writes; the plots
# are checked when matplotlib is installed, and left out otherwise.
file(REMOVE_RECURSE ${WORK})

# The tool draws with the system's Python when there is one, as Debian's matplotlib is there.
set(python python3)
if(EXISTS /usr/bin/python3)
  set(python /usr/bin/python3)
endif()
execute_process(COMMAND ${python} -c "import matplotlib" RESULT_VARIABLE no_matplotlib OUTPUT_QUIET ERROR_QUIET)
set(plot_option)
if(no_matplotlib)
  message(STATUS "matplotlib is missing: the plots are not checked")
  set(plot_option --no-plots)
endif()

function(run_balance out jobs)
  execute_process(COMMAND ${BALANCE} --seeds 2 --levels 2 --out ${out} --jobs ${jobs} ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "skyblast-balance failed (${status}):\n${output}\n${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

run_balance(${WORK}/two 2 ${plot_option})
file(STRINGS ${WORK}/two/balance.csv lines)
list(GET lines 0 header)
set(expected_header "level,seeds,reached,cleared,cleared_no_revive,survival,survival_no_revive,tries,clears,deaths,death_frames,score,gold,kills,hp,dps,lottery_price,revive_price,first_run,no_steer")
if(NOT header STREQUAL expected_header)
  message(FATAL_ERROR "header: '${header}'")
endif()
list(LENGTH lines count)
if(count LESS 3)
  message(FATAL_ERROR "expected rows for levels 1 and 2, got:\n${lines}")
endif()
math(EXPR last "${count} - 1")
foreach(i RANGE 1 ${last})
  list(GET lines ${i} row)
  # An empty death-frame field becomes "-", so that it stays a list element.
  string(REPLACE ",," ",-," fields "${row}")
  string(REPLACE "," ";" fields "${fields}")
  list(LENGTH fields n)
  if(NOT n EQUAL 20)
    message(FATAL_ERROR "row ${i} has ${n} fields: ${row}")
  endif()
  list(GET fields 0 level)
  list(GET fields 1 seeds)
  list(GET fields 2 reached)
  list(GET fields 3 cleared)
  list(GET fields 7 tries)
  list(GET fields 8 clears)
  list(GET fields 14 hp)
  list(GET fields 15 dps)
  list(GET fields 16 lottery)
  list(GET fields 18 first_run)
  list(GET fields 19 no_steer)
  # A first run's clear is a clear, and a plane that never steers clears no more than the
  # seeds played.
  if(NOT level EQUAL i OR NOT seeds EQUAL 2 OR reached GREATER 2 OR cleared GREATER reached OR clears GREATER tries
     OR first_run GREATER cleared OR no_steer GREATER seeds)
    message(FATAL_ERROR "row ${i} does not add up: ${row}")
  endif()
  if(NOT hp GREATER 0 OR NOT dps GREATER 0 OR NOT lottery GREATER 0)
    message(FATAL_ERROR "row ${i} lacks hit points, damage or prices: ${row}")
  endif()
endforeach()
# Both seeds play level 1.
list(GET lines 1 first)
if(NOT first MATCHES "^1,2,2,")
  message(FATAL_ERROR "level 1 was not reached by both seeds: ${first}")
endif()

if(NOT plot_option)
  foreach(png balance_survival balance_hp_dps balance_gold)
    file(READ ${WORK}/two/${png}.png magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "89504e47")
      message(FATAL_ERROR "${png}.png is not a PNG (${magic})")
    endif()
  endforeach()
endif()

# The curve of the shipped levels: a plane that never steers is shot down early, while
# the autopilot's first run gets through.
if(NOT output MATCHES "no steering: shot down by level [123] in every seed")
  message(FATAL_ERROR "a plane that never steers got through:\n${output}")
endif()
if(NOT output MATCHES "first run: levels 1-2 cleared in 2 of 2 seeds, level 1 in 2")
  message(FATAL_ERROR "the autopilot's first run did not clear the first levels:\n${output}")
endif()

# The games run apart: one at a time gives the same table as two at once.
run_balance(${WORK}/one 1 --no-plots)
file(READ ${WORK}/one/balance.csv one)
file(READ ${WORK}/two/balance.csv two)
if(NOT one STREQUAL two)
  message(FATAL_ERROR "the table depends on the number of jobs:\n${one}\n---\n${two}")
endif()

# A game that fails makes the report fail and say which seed.
execute_process(COMMAND ${BALANCE} --seeds 2 --levels 2 --out ${WORK}/fail --skyblast /bin/false --no-plots
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 1 OR NOT errors MATCHES "seed 1 failed")
  message(FATAL_ERROR "a failing game: status ${status}\n${errors}")
endif()
if(EXISTS ${WORK}/fail/balance.csv)
  message(FATAL_ERROR "a failing game still wrote a table")
endif()

# Usage errors.
execute_process(COMMAND ${BALANCE} --seeds 2 --levels 2 RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "no --out: status ${status}")
endif()
execute_process(COMMAND ${BALANCE} --seeds 0 --levels 2 --out ${WORK}/x RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "no seeds: status ${status}")
endif()
