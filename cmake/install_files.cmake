# What an installed folivant-batch brings besides the program and its modules: its manual page,
# its bash completion and the large-batch examples. folivant_install_man_page also serves the
# desktop program's page.
include(GNUInstallDirs)

# Installs doc/NAME (a roff page whose @PROJECT_VERSION@ becomes the version) compressed, as Debian
# keeps manual pages.
function(folivant_install_man_page name)
  set(page ${CMAKE_BINARY_DIR}/man/${name})
  configure_file(${CMAKE_SOURCE_DIR}/doc/${name} ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND gzip -9 -n -c ${page} > ${page}.gz
    DEPENDS ${page} VERBATIM)
  string(MAKE_C_IDENTIFIER ${name} target)
  add_custom_target(man_${target} ALL DEPENDS ${page}.gz)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

folivant_install_man_page(folivant-batch.1)
install(FILES ${CMAKE_SOURCE_DIR}/resources/bash-completion/folivant-batch
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/examples/slurm/folivant-array.sbatch
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/slurm)
