# cmake --install BUILD [--prefix DIR]: the game, its two setup tools, the
# default pack, a desktop entry and icon.
#   bin/vexmoor_mg                        the launcher (see assets/desktop/launcher.sh.in)
#   bin/vx_mg_config, bin/vx_config       the setup tools
#   libexec/vexmoor/vexmoor_mg            the game program
#   libexec/vexmoor/vx_present_probe      the judge of its way to the screen
#   share/vexmoor/kelvara.pak             the default pack, read-only
#   share/applications/vexmoor_mg.desktop and share/icons/hicolor/*/apps/vexmoor_mg.png
# The player's Windows directory is not installed: the launcher makes it.
# cmake --build BUILD --target uninstall (or cmake -P cmake/VxUninstall.cmake
# BUILD/install_manifest.txt) removes the last install again.
include(GNUInstallDirs)

set(vx_game_dir ${CMAKE_INSTALL_LIBEXECDIR}/vexmoor)
set(vx_pack_dir ${CMAKE_INSTALL_DATADIR}/vexmoor)
install(TARGETS vx_mg_config vx_config RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vexmoor_mg vx_present_probe RUNTIME DESTINATION ${vx_game_dir})
install(FILES ${PROJECT_BINARY_DIR}/assets/kelvara.pak DESTINATION ${vx_pack_dir}
  PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)

# The launcher finds the rest from where it stands, so the prefix may be
# chosen at install time.
file(RELATIVE_PATH VX_LAUNCH_GAME /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${vx_game_dir}/vexmoor_mg)
file(RELATIVE_PATH VX_LAUNCH_PACK /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${vx_pack_dir}/kelvara.pak)
set(VX_LAUNCH_TOOLS .)
configure_file(${PROJECT_SOURCE_DIR}/assets/desktop/launcher.sh.in ${PROJECT_BINARY_DIR}/install/vexmoor_mg @ONLY)
install(PROGRAMS ${PROJECT_BINARY_DIR}/install/vexmoor_mg DESTINATION ${CMAKE_INSTALL_BINDIR})

# The icon at each size in the hicolor theme, where desktops look it up by
# its name: the desktop entry names it so, and a desktop takes the size it
# shows.
set(VX_DESKTOP_ICON vexmoor_mg)
foreach(size ${VX_ICON_SIZES})
  install(FILES ${VX_ICON_DIR}/vexmoor_mg-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${VX_DESKTOP_ICON}.png)
endforeach()
# The desktop entry names the launcher by the prefix that the install
# uses, which is known only then: it is made at configure time with a mark
# for the prefix, and installing writes it with the prefix straight into
# the destination, so that installing writes nothing into the build tree
# (its installer may not be allowed to).
set(VX_DESKTOP_EXEC "@VX_PREFIX@/${CMAKE_INSTALL_BINDIR}/vexmoor_mg")
configure_file(${PROJECT_SOURCE_DIR}/assets/desktop/vexmoor_mg.desktop.in
  ${PROJECT_BINARY_DIR}/install/vexmoor_mg.desktop.in @ONLY)
# The list of installed files names it where it ends up, as CMake's own
# lines do, also when DESTDIR stages the install elsewhere.
install(CODE "
  set(VX_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(vx_desktop_entry \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/vexmoor_mg.desktop\")
  message(STATUS \"Installing: \$ENV{DESTDIR}\${vx_desktop_entry}\")
  configure_file(\"${PROJECT_BINARY_DIR}/install/vexmoor_mg.desktop.in\" \"\$ENV{DESTDIR}\${vx_desktop_entry}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${vx_desktop_entry}\")
")

# Removing the install that install_manifest.txt lists, and the directories
# it leaves empty (cmake/VxUninstall.cmake).
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -P ${PROJECT_SOURCE_DIR}/cmake/VxUninstall.cmake ${PROJECT_BINARY_DIR}/install_manifest.txt
  VERBATIM)
