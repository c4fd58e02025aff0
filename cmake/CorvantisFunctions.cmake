# CMake functions for programs built on the framework, in its own build and in an
# installed one alike.

# corvantis_script_host(target)
# A program that loads code modules exports its symbols, so a module binds to the
# program's one registry when it is opened.
function(corvantis_script_host target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
endfunction()
