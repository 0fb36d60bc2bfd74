# musl's libm, taken from Debian's musl-dev static libc.a at build time: the objects the
# maths switch needs, every symbol prefixed with qv_musl_ so nothing clashes with the C
# library (the stack protector's __stack_chk_fail keeps its name and comes from the host),
# archived as the static library musl_libm. The same objects give the same bits on every PC.

set(QV_MUSL_LIBC "/usr/lib/x86_64-linux-musl/libc.a" CACHE FILEPATH "musl's static C library")
if(NOT EXISTS "${QV_MUSL_LIBC}")
  message(FATAL_ERROR "${QV_MUSL_LIBC} is missing: install musl-dev (scripts/deps.sh)")
endif()
if(NOT CMAKE_OBJCOPY)
  find_program(CMAKE_OBJCOPY objcopy REQUIRED)
endif()

set(musl_members
    sin cos tan asin acos atan atan2 exp2 log log2 log10 pow sqrt fabs floor scalbn
    __sin __cos __tan __rem_pio2 __rem_pio2_large
    __math_divzero __math_invalid __math_oflow __math_uflow __math_xflow
    exp_data log_data log2_data pow_data)

set(musl_dir "${CMAKE_CURRENT_BINARY_DIR}/musl_libm")
file(MAKE_DIRECTORY "${musl_dir}")
set(musl_extracted "")
set(musl_objects "")
set(musl_commands "")
foreach(member ${musl_members})
  list(APPEND musl_extracted "${member}.lo")
  list(APPEND musl_objects "${musl_dir}/${member}.o")
  list(APPEND musl_commands
       COMMAND ${CMAKE_OBJCOPY} --prefix-symbols=qv_musl_ ${member}.lo ${member}.o
       COMMAND ${CMAKE_OBJCOPY} --redefine-sym qv_musl___stack_chk_fail=__stack_chk_fail
               ${member}.o)
endforeach()

add_custom_command(
  OUTPUT ${musl_objects}
  COMMAND ${CMAKE_AR} x "${QV_MUSL_LIBC}" ${musl_extracted}
  ${musl_commands}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${musl_extracted}
  WORKING_DIRECTORY "${musl_dir}"
  DEPENDS "${QV_MUSL_LIBC}" "${CMAKE_CURRENT_LIST_FILE}"
  COMMENT "Prefixing musl's libm objects"
  VERBATIM)

set_source_files_properties(${musl_objects} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
add_library(musl_libm STATIC ${musl_objects})
set_target_properties(musl_libm PROPERTIES LINKER_LANGUAGE C)
