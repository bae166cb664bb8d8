# What `make install` puts under the prefix: the programs in lib/gaml2kov
# beside the three modules they register, each started from bin/ by a
# launcher that runs it as the kernel can (directly, or under qemu-i386);
# the README and docs/ in share/doc/gaml2kov. The files installed and the
# folders made for them are recorded in lib/gaml2kov/installed, which
# `make uninstall` (scripts/uninstall) reads: the prefix alone says what to
# remove, whatever became of the build.
set(installed_here lib/gaml2kov)

# The modules must pass the check that no other account could replace
# them, whatever the umask of whoever installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)

# Before anything is put in place: the folders the install will make, the
# prefix among them, which uninstall removes again once empty. Those an
# earlier install made and recorded stay recorded.
install(CODE [[
  set(gaml2kov_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  set(gaml2kov_made_folders "")
  if(EXISTS "${gaml2kov_root}/lib/gaml2kov/installed")
    file(STRINGS "${gaml2kov_root}/lib/gaml2kov/installed" gaml2kov_made_folders REGEX "^folder ")
    list(TRANSFORM gaml2kov_made_folders REPLACE "^folder " "")
  endif()
  foreach(folder . bin lib lib/gaml2kov share share/doc share/doc/gaml2kov share/doc/gaml2kov/docs)
    if(NOT EXISTS "${gaml2kov_root}/${folder}")
      list(APPEND gaml2kov_made_folders "${folder}")
    endif()
  endforeach()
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
install(FILES README.md DESTINATION share/doc/gaml2kov)
install(DIRECTORY docs DESTINATION share/doc/gaml2kov)

# After: the record, by paths below the prefix.
install(CODE [[
  set(gaml2kov_record "${gaml2kov_root}/lib/gaml2kov/installed")
  set(gaml2kov_lines "file lib/gaml2kov/installed\n")
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    # Named with DESTDIR or without it.
    foreach(above IN ITEMS "${gaml2kov_root}/" "${CMAKE_INSTALL_PREFIX}/")
      string(LENGTH "${above}" length)
      string(SUBSTRING "${file}" 0 ${length} start)
      if(start STREQUAL above)
        string(SUBSTRING "${file}" ${length} -1 file)
        break()
      endif()
    endforeach()
    string(APPEND gaml2kov_lines "file ${file}\n")
  endforeach()
  list(REMOVE_DUPLICATES gaml2kov_made_folders)
  foreach(folder IN LISTS gaml2kov_made_folders)
    string(APPEND gaml2kov_lines "folder ${folder}\n")
  endforeach()
  # Made afresh, so that it takes the install's mode, not an earlier record's.
  file(REMOVE "${gaml2kov_record}")
  file(WRITE "${gaml2kov_record}" "${gaml2kov_lines}")
]])
