# `cmake --install BUILD --prefix P`: the game as a desktop user's system expects it.
#   P/bin/vexalune, P/share/vexalune/ (the assets and fonts), the desktop entry, the icons,
#   the AppStream metainfo and the manual page.

install(TARGETS vexalune RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Everything under assets/ is the game's data except the stored solutions (the tests' replays) and the
# icons, which go where the desktop looks for them.
install(DIRECTORY assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vexalune
        PATTERN solutions EXCLUDE PATTERN icons EXCLUDE)

# The fonts are the system's DejaVu (fonts-dejavu-core): by default the data folder links to them, as a
# distribution package would, so font fixes reach the game and nothing is shipped twice. A prefix meant
# for a machine without that package can carry copies instead.
option(VX_BUNDLE_FONTS "Install copies of the DejaVu fonts instead of links to the system's" OFF)
set(VX_SYSTEM_FONTS /usr/share/fonts/truetype/dejavu CACHE PATH "Where the system keeps the DejaVu fonts")
set(VX_FONTS DejaVuSans.ttf DejaVuSans-Bold.ttf)
if(VX_BUNDLE_FONTS)
  foreach(font ${VX_FONTS})
    if(NOT EXISTS ${VX_SYSTEM_FONTS}/${font})
      message(FATAL_ERROR "VX_BUNDLE_FONTS: ${VX_SYSTEM_FONTS}/${font} is missing (install fonts-dejavu-core)")
    endif()
    install(FILES ${VX_SYSTEM_FONTS}/${font} DESTINATION ${CMAKE_INSTALL_DATADIR}/vexalune/fonts)
  endforeach()
else()
  install(CODE "
    set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/vexalune/fonts\")
    file(MAKE_DIRECTORY \"\${dir}\")
    foreach(font ${VX_FONTS})
      message(STATUS \"Linking: \${dir}/\${font} -> ${VX_SYSTEM_FONTS}/\${font}\")
      file(CREATE_LINK \"${VX_SYSTEM_FONTS}/\${font}\" \"\${dir}/\${font}\" SYMBOLIC)
    endforeach()")
endif()

configure_file(dist/vexalune.desktop.in ${CMAKE_BINARY_DIR}/dist/${VX_APP_ID}.desktop @ONLY)
configure_file(dist/vexalune.metainfo.xml.in ${CMAKE_BINARY_DIR}/dist/${VX_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/${VX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/dist/${VX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 48 128 192 512)
  install(FILES assets/icons/vexalune-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${VX_APP_ID}.png)
endforeach()
install(FILES assets/icons/vexalune.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${VX_APP_ID}.svg)
configure_file(dist/vexalune.6 ${CMAKE_BINARY_DIR}/dist/vexalune.6 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/vexalune.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
