# The programs leave the build machine: the package installs them, and every
# set's file 1 is a copy of diskregen.  Nothing of the machine may travel in
# them, and two builds of one commit in different folders must give the same
# bytes.

# Paths of the source and build folders are written relative to them in
# debug information, __FILE__ and assertion texts; a debugger started in the
# source folder still finds the sources.  GCC and clang try the last map
# given first, so the build folder, often inside the source folder, comes
# last.
add_compile_options(
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.
  -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)

# diskregen_strip_program(TARGET): after each link, moves the debug
# information of TARGET into TARGET.debug beside it and leaves the program
# stripped of it and of its symbol table.  A debugger, addr2line and the
# sanitizers' symbolizer still find the information through the debug link,
# which names the file and its CRC only.
# A Windows program's header holds a time stamp, which objcopy and strip
# set to the time they write it unless SOURCE_DATE_EPOCH names one: 0, as
# the linker leaves it (--no-insert-timestamp).
if(WIN32)
  set(DISKREGEN_FIXED_TIME ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0)
else()
  set(DISKREGEN_FIXED_TIME)
endif()
function(diskregen_strip_program target)
  set(file $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${DISKREGEN_FIXED_TIME} ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${DISKREGEN_FIXED_TIME} ${CMAKE_STRIP} --strip-all --remove-section=.comment ${file}
    COMMAND ${DISKREGEN_FIXED_TIME} ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug ${file}
    VERBATIM)
endfunction()
