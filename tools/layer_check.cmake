# The layering check of lib/: run as
#   cmake -DKX_LIB_DIR=<lib folder> -P tools/layer_check.cmake
# It fails (with one line per fault) when a file includes a header of a
# higher layer or of a sibling it may not use, when a header includes itself
# through others, or when a file under core/ names a file of a higher layer.
#
# The layers, lowest first; a file may include its own layer and the layers
# below it:
#   core/base                      platform-free base: includes only core/base
#   core/{display,media,texture,system}
#   models (with models/import), anim2d   siblings: no includes either way
#   render
#   movie
#   app
# Public headers (kxlib/...) may be included anywhere.
cmake_minimum_required(VERSION 3.20)

if(NOT KX_LIB_DIR OR NOT IS_DIRECTORY "${KX_LIB_DIR}")
  message(FATAL_ERROR "layer_check: KX_LIB_DIR must name the lib folder")
endif()

# The layer of a path below lib/ and its rank ("" when it is no layer).
function(layer_of path out_layer out_rank)
  set(layer "")
  set(rank "")
  if(path MATCHES "^core/base/")
    set(layer "core/base")
    set(rank 0)
  elseif(path MATCHES "^core/")
    set(layer "core")
    set(rank 1)
  elseif(path MATCHES "^models/")
    set(layer "models")
    set(rank 2)
  elseif(path MATCHES "^anim2d/")
    set(layer "anim2d")
    set(rank 2)
  elseif(path MATCHES "^render/")
    set(layer "render")
    set(rank 3)
  elseif(path MATCHES "^movie/")
    set(layer "movie")
    set(rank 4)
  elseif(path MATCHES "^app/")
    set(layer "app")
    set(rank 5)
  endif()
  set(${out_layer} "${layer}" PARENT_SCOPE)
  set(${out_rank} "${rank}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${KX_LIB_DIR}" "${KX_LIB_DIR}/*.h" "${KX_LIB_DIR}/*.cpp")
list(SORT files)
set(faults "")

foreach(file ${files})
  layer_of("${file}" layer rank)
  if(layer STREQUAL "")
    list(APPEND faults "${file}: not in any layer")
    continue()
  endif()
  get_filename_component(dir "${file}" DIRECTORY)
  file(STRINGS "${KX_LIB_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(includes "")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
    if(included MATCHES "^kxlib/")
      continue()
    endif()
    if(NOT included MATCHES "/")
      set(included "${dir}/${included}")
    endif()
    list(APPEND includes "${included}")
    layer_of("${included}" inc_layer inc_rank)
    if(inc_layer STREQUAL "")
      list(APPEND faults "${file}: includes ${included}, which is in no layer")
    elseif(inc_layer STREQUAL layer)
      # its own layer
    elseif(layer STREQUAL "core/base")
      list(APPEND faults "${file}: core/base includes ${included} (core/base includes only itself)")
    elseif(inc_rank EQUAL rank)
      list(APPEND faults "${file}: includes ${included} of the sibling layer ${inc_layer}")
    elseif(inc_rank GREATER rank)
      list(APPEND faults "${file}: includes ${included} of the higher layer ${inc_layer}")
    endif()
  endforeach()
  if(file MATCHES "\\.h$")
    string(MAKE_C_IDENTIFIER "${file}" key)
    set(edges_${key} "${includes}")
    list(APPEND headers "${file}")
  endif()
  # Core names nothing above it, not even in a comment.
  if(rank LESS_EQUAL 1)
    file(STRINGS "${KX_LIB_DIR}/${file}" named REGEX "(^|[^A-Za-z_])(models|anim2d|render|movie|app)/[A-Za-z_]+\\.(h|cpp)")
    foreach(line ${named})
      string(STRIP "${line}" line)
      list(APPEND faults "${file}: names a file of a higher layer: ${line}")
    endforeach()
  endif()
endforeach()

# No header includes itself through others: a walk from each header over the
# headers it includes never comes back to it.
foreach(start ${headers})
  string(MAKE_C_IDENTIFIER "${start}" key)
  set(seen "")
  set(todo ${edges_${key}})
  while(todo)
    list(POP_FRONT todo next)
    if(next STREQUAL start)
      list(APPEND faults "${start}: includes itself through the headers it includes")
      break()
    endif()
    if(next IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${next}")
    string(MAKE_C_IDENTIFIER "${next}" next_key)
    list(APPEND todo ${edges_${next_key}})
  endwhile()
endforeach()

list(LENGTH files count)
if(faults)
  foreach(fault ${faults})
    message("layer fault: ${fault}")
  endforeach()
  list(LENGTH faults fault_count)
  message(FATAL_ERROR "layer_check: ${fault_count} faults in ${count} files")
endif()
message("layer_check: ${count} files, no faults")
