# Install rules of the programs (vorn_program) with the shared libraries of
# this tree that they load, and the files they read beside themselves at every
# start. Only what the build makes is installed: conf.ini, secrets.conf and
# whatever the programs write in their folder are never part of it, so an
# install over an existing installation leaves them as they are.

# The shared library targets `target` links, directly or through other
# targets, into the variable named by `out` (targets of this tree only).
function(_vorn_shared_dependencies target out)
  set(seen ${${out}})
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(direct ${current} LINK_LIBRARIES)
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS direct interface)
      if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
        set(item ${CMAKE_MATCH_1})
      endif()
      if(NOT item OR item MATCHES "^\\$<" OR NOT TARGET ${item})
        continue()
      endif()
      get_target_property(imported ${item} IMPORTED)
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        set(item ${aliased})
      endif()
      if(imported OR item IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${item})
      list(APPEND pending ${item})
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(vorn_install_programs)
  get_property(programs GLOBAL PROPERTY VORN_PROGRAMS)
  set(all "")
  foreach(program IN LISTS programs)
    _vorn_shared_dependencies(${program} all)
  endforeach()
  set(libraries "")
  foreach(t IN LISTS all)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND libraries ${t})
    endif()
  endforeach()
  install(TARGETS ${programs} RUNTIME DESTINATION .)
  if(libraries)
    install(TARGETS ${libraries} LIBRARY DESTINATION lib)
  endif()
  # Read beside the server at every start.
  file(GLOB definitions ${PROJECT_SOURCE_DIR}/server/persistence/definicoes/*Defs)
  install(FILES ${definitions} DESTINATION .)
  file(GLOB structures ${PROJECT_SOURCE_DIR}/server/tasks/government/estruturas/*.estrutura)
  install(FILES ${structures} DESTINATION estruturas)
endfunction()

# The installation as run.sh makes it, from this build: settings and secrets
# kept, nothing pointing back into the build folder.
add_test(NAME install_keeps_settings_and_leaves_the_build_tree
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/test-install.sh ${CMAKE_BINARY_DIR})
set_tests_properties(install_keeps_settings_and_leaves_the_build_tree PROPERTIES LABELS proc TIMEOUT 300)
