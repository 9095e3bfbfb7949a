# kx_program(NAME SOURCES... [DATA dir...]): a Windows program linked with
# kxlib and the library's resources (icon 101, menu 141, dialog 144), with the
# data folder "Data" beside the executable: the library's fixed data and then
# each DATA folder's contents on top.
function(kx_program name)
  cmake_parse_arguments(P "" "OUTPUT_DIR" "SOURCES;DATA" ${ARGN})
  add_executable(${name} WIN32 ${P_SOURCES} $<TARGET_OBJECTS:kx_resources>)
  target_link_libraries(${name} PRIVATE kxlib kx_flags)
  if(P_OUTPUT_DIR)
    set(dir ${P_OUTPUT_DIR})
  else()
    set(dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
  kx_data_folder(${name} ${dir} ${P_DATA})
endfunction()

# Fills DIR/Data for TARGET before it is built.
function(kx_data_folder target dir)
  # TARGET need not exist: "<target>_data" is the target that fills the folder.
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.data.stamp)
  set(copies COMMAND ${CMAKE_COMMAND} -E copy_directory ${KX_LIBRARY_DATA_DIR} ${dir}/Data)
  foreach(extra ${ARGN})
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_directory ${extra} ${dir}/Data)
  endforeach()
  add_custom_command(OUTPUT ${stamp}
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS kx_library_data ${KX_LIBRARY_DATA_STAMP}
    COMMENT "Data folder of ${target}")
  add_custom_target(${target}_data DEPENDS ${stamp})
  if(TARGET ${target})
    add_dependencies(${target} ${target}_data)
  endif()
endfunction()

# kx_smoke_args(NAME ARGS...): extra checks of the program's smoke run (see
# tests/smoke/smoke_driver.cpp for the options).
function(kx_smoke_args name)
  set_property(GLOBAL APPEND PROPERTY KX_SMOKE_ARGS_${name} ${ARGN})
endfunction()

# kx_program_copy(PROGRAM DIR): a copy of PROGRAM in DIR with a data folder of
# the library's files only, made with the program, for a smoke run of the
# program without its content.
function(kx_program_copy program dir)
  kx_data_folder(${program}_copy ${dir})
  add_dependencies(${program} ${program}_copy_data)
  add_custom_command(TARGET ${program} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${program}> ${dir}/$<TARGET_FILE_NAME:${program}>)
endfunction()

# kx_smoke_variant(NAME PROGRAM DIR ARGS...): one more smoke run, smoke_NAME,
# of PROGRAM's executable in DIR with the checks ARGS.
function(kx_smoke_variant name program dir)
  set_property(GLOBAL APPEND PROPERTY KX_SMOKE_VARIANTS ${name})
  set_property(GLOBAL PROPERTY KX_SMOKE_VARIANT_${name} ${program} ${dir})
  set_property(GLOBAL APPEND PROPERTY KX_SMOKE_ARGS_${name} ${ARGN})
endfunction()
