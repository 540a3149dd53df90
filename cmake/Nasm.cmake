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
