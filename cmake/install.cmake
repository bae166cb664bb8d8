# What `make install` puts under the prefix: the programs in lib/gaml2kov
# beside the three modules they register, each started from bin/ by a
# launcher that runs it as the kernel can (directly, or under qemu-i386);
# the README and docs/ in share/doc/gaml2kov. The files installed and the
# folders made for them are recorded in lib/gaml2kov/installed, which
# `make uninstall` (scripts/uninstall) reads: the prefix alone says what to
# remove, whatever became of the build. scripts/install runs these rules
# twice: first into a private folder, to judge every name they write and
# the folders those are in before anything is written.
set(installed_here lib/gaml2kov)
set(installed_guide share/doc/gaml2kov)

# The modules must pass the check that no other account could replace
# them, whatever the umask of whoever installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)

# Before anything is put in place: the folders the install will make, as
# scripts/install found them (the prefix and those on its way among them),
# which uninstall removes again once empty. Those an earlier install made
# and recorded stay recorded.
install(CODE [[
  # Only scripts/install checks the prefix and names the private folder
  # the record is drafted in; without it the record would be drafted in
  # /installed, and no folder judged.
  if("$ENV{gaml2kov_drafts}" STREQUAL "")
    message(FATAL_ERROR "nothing installed: gaml2kov is installed by make install, which first checks that no other account could change what it installs: run make install, with PREFIX and DESTDIR as you need them")
  endif()
  set(gaml2kov_root "${CMAKE_INSTALL_PREFIX}")
  set(gaml2kov_made_folders "")
  if(EXISTS "${gaml2kov_root}/lib/gaml2kov/installed")
    file(STRINGS "${gaml2kov_root}/lib/gaml2kov/installed" gaml2kov_made_folders REGEX "^folder ")
    list(TRANSFORM gaml2kov_made_folders REPLACE "^folder " "")
  endif()
  string(REPLACE "\n" ";" gaml2kov_made_now "$ENV{gaml2kov_made_folders}")
  list(APPEND gaml2kov_made_folders ${gaml2kov_made_now})
]])

install(TARGETS gaml2kov_host kovinfo RUNTIME DESTINATION ${installed_here})
install(TARGETS gaml2kov gamlreader gamlwriter LIBRARY DESTINATION ${installed_here})
install(PROGRAMS scripts/run32 DESTINATION ${installed_here})
# The launcher carries the rule of who else may change what it runs.
file(READ scripts/who-else-may-change.sh WHO_ELSE_MAY_CHANGE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS scripts/who-else-may-change.sh)
configure_file(scripts/launcher launcher @ONLY)
foreach(program gaml2kov kovinfo)
  install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/launcher DESTINATION bin RENAME ${program})
endforeach()
install(FILES README.md DESTINATION ${installed_guide})
install(DIRECTORY docs DESTINATION ${installed_guide})

# After: the record, by paths below the prefix, one a line. It is written
# in the private folder scripts/install names, and installed from there as
# every other file is, with its mode from the start. A prefix may hold an
# unmatched "[", which stops CMake splitting a list, so the prefix is taken
# off every name before the list is split.
install(CODE [[
  string(REGEX REPLACE "/$" "" gaml2kov_above "${gaml2kov_root}")
  string(REGEX REPLACE "//+" "/" gaml2kov_installed "${CMAKE_INSTALL_MANIFEST_FILES}")
  string(REPLACE ";${gaml2kov_above}/" ";" gaml2kov_installed ";${gaml2kov_installed}")
  string(SUBSTRING "${gaml2kov_installed}" 1 -1 gaml2kov_installed)
  set(gaml2kov_lines "file lib/gaml2kov/installed\n")
  foreach(file IN LISTS gaml2kov_installed)
    string(APPEND gaml2kov_lines "file ${file}\n")
  endforeach()
  list(REMOVE_DUPLICATES gaml2kov_made_folders)
  foreach(folder IN LISTS gaml2kov_made_folders)
    string(APPEND gaml2kov_lines "folder ${folder}\n")
  endforeach()
  set(gaml2kov_record_draft "$ENV{gaml2kov_drafts}/installed")
  file(WRITE "${gaml2kov_record_draft}" "${gaml2kov_lines}")
  file(REMOVE "${gaml2kov_root}/lib/gaml2kov/installed")
  file(INSTALL "${gaml2kov_record_draft}" DESTINATION "${gaml2kov_root}/lib/gaml2kov"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
]])
