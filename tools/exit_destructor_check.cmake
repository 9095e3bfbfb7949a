# The exit-time destructor check of the library: run as
#   cmake -DKX_NM=<nm> -DKX_ARCHIVE=<static library> [-DKX_ALLOWED=<member>;...]
#         -P tools/exit_destructor_check.cmake
# It fails, naming each object, when an object of the archive registers a
# destructor for exit (its static initialisation calls atexit): a file-scope
# or function-local static whose destructor runs after WinMain returns, in an
# order the link chooses. The library's state is freed once, by the Scene's
# destructor (app/globals.cpp, the one allowed member); everything else is
# made on first use and never destroyed.
cmake_minimum_required(VERSION 3.20)

if(NOT KX_NM OR NOT EXISTS "${KX_ARCHIVE}")
  message(FATAL_ERROR "exit_destructor_check: KX_NM and KX_ARCHIVE must name nm and the library")
endif()

execute_process(COMMAND "${KX_NM}" -A "${KX_ARCHIVE}" OUTPUT_VARIABLE symbols RESULT_VARIABLE result
                ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "exit_destructor_check: ${KX_NM} failed: ${errors}")
endif()

# "archive:member:  U _atexit" (MinGW registers static destructors through
# atexit; other targets through __cxa_atexit).
string(REGEX MATCHALL "[^\n]*:[^:\n]+:[ \t]+U _?_?(atexit|__cxa_atexit)\n" lines "${symbols}")
set(faults 0)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.*:([^:\n]+):[ \t]+U .*\n$" "\\1" member "${line}")
  if(member IN_LIST KX_ALLOWED)
    continue()
  endif()
  message("${member}: registers an exit-time destructor (make the object on first use and never destroy it)")
  math(EXPR faults "${faults} + 1")
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "exit_destructor_check: objects with exit-time destructors: ${faults}")
endif()
message("exit_destructor_check: no exit-time destructor besides ${KX_ALLOWED}")
