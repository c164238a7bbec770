# SPDX-License-Identifier: GPL-3.0-or-later
# qt6400_install_gzipped(<source> <destination> <component>): compresses source at build time
# with gzip -9n (no name or time stamp inside, as Debian wants it: the same text gives the same
# bytes) and installs <name>.gz into destination as part of component (the package it goes to).
find_program(GZIP_EXECUTABLE gzip REQUIRED)

function(qt6400_install_gzipped source destination component)
  get_filename_component(name ${source} NAME)
  # One source may go to two packages (the copyright, the changelog): one output for each.
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${component}/${name}.gz)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${component})
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "\"$1\" -9n -c \"$2\" > \"$3\"" gzip ${GZIP_EXECUTABLE} ${source} ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "qt6400-gzip-${component}-${name}" target)
  add_custom_target(${target} ALL DEPENDS ${output})
  install(FILES ${output} DESTINATION ${destination} COMPONENT ${component})
endfunction()
