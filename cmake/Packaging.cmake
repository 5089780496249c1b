# Installation layout and the Debian package.
include(GNUInstallDirs)

install(TARGETS bmputil-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/bmputil-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET bmputil)
  install(TARGETS bmputil RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/bmputil.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/bmputil.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bmputil)
set(CPACK_PACKAGE_VENDOR "bmputil developers")
set(CPACK_PACKAGE_CONTACT "bmputil developers <bmputil@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Cuts one map bitmap into numbered BMP tiles at 1, 4, 8, 16 or 24 bits per pixel and writes
 mapinfo.dat, the grid and geographic extent file of the Quorel CE handheld map viewer.
 Comes with a window (bmputil) and a command-line program (bmputil-cli).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's captions are Japanese on Japanese systems; Latin captions use DejaVu Sans (Condensed).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, fonts-dejavu-core, fonts-dejavu-extra")
set(CPACK_STRIP_FILES ON)
include(CPack)
