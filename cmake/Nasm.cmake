# vemlo_nasm(OUTPUT out SOURCE src [DEFINES d1 d2 ...] [FORMAT bin])
# Assembles a guest program at build time into a flat binary.
function(vemlo_nasm)
  cmake_parse_arguments(ARG "" "OUTPUT;SOURCE;FORMAT" "DEFINES;DEPENDS" ${ARGN})
  if(NOT ARG_FORMAT)
    set(ARG_FORMAT bin)
  endif()
  set(defs)
  foreach(d IN LISTS ARG_DEFINES)
    list(APPEND defs "-D${d}")
  endforeach()
  get_filename_component(src_dir "${ARG_SOURCE}" DIRECTORY)
  add_custom_command(
    OUTPUT "${ARG_OUTPUT}"
    COMMAND ${NASM_EXECUTABLE} -f ${ARG_FORMAT} ${defs} -I "${src_dir}/" -o "${ARG_OUTPUT}" "${ARG_SOURCE}"
    DEPENDS "${ARG_SOURCE}" ${ARG_DEPENDS}
    COMMENT "Assembling ${ARG_OUTPUT}"
    VERBATIM)
endfunction()

# vemlo_nasm_programs(OUTPUTS program... [DEPENDS file...]): PROGRAM.COM in
# the current binary directory from program.asm in the current source
# directory, for each program; the outputs are appended to the list OUTPUTS.
function(vemlo_nasm_programs outputs)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(made ${${outputs}})
  foreach(program IN LISTS ARG_UNPARSED_ARGUMENTS)
    string(TOUPPER ${program} name)
    vemlo_nasm(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.COM
               SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/${program}.asm
               DEPENDS ${ARG_DEPENDS})
    list(APPEND made ${CMAKE_CURRENT_BINARY_DIR}/${name}.COM)
  endforeach()
  set(${outputs} ${made} PARENT_SCOPE)
endfunction()
