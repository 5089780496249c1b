# Installation layout and the Debian package.
include(GNUInstallDirs)

# Placeholders until the project has a public home; the README names them.
set(BMPUTIL_CONTACT "bmputil developers <bmputil@users.noreply.example.org>")
set(BMPUTIL_HOMEPAGE "https://bmputil.example.org/")

# Manual pages and the changelog are installed gzip-compressed, without a time stamp, as Debian wants.
set(bmputil_gz_files)
function(bmputil_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND gzip -9 -n -c ${source} > ${output}
                     DEPENDS ${source}
                     COMMENT "Compressing ${source}")
  set(bmputil_gz_files ${bmputil_gz_files} ${output} PARENT_SCOPE)
endfunction()
set(pkg ${PROJECT_SOURCE_DIR}/packaging)
set(gzdir ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${gzdir})
bmputil_gzip(${pkg}/bmputil-cli.1 ${gzdir}/bmputil-cli.1.gz)
bmputil_gzip(${pkg}/bmputil.1 ${gzdir}/bmputil.1.gz)
bmputil_gzip(${pkg}/changelog ${gzdir}/changelog.gz)
add_custom_target(bmputil_packaging_files ALL DEPENDS ${bmputil_gz_files})

install(TARGETS bmputil-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The GDAL-backed readers, loaded by both programs from ../${CMAKE_INSTALL_LIBDIR}/bmputil/modules beside
# bin: a private module, so not in a folder that ldconfig looks at.
install(TARGETS bmputil_gdal LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/bmputil/modules)
install(FILES ${gzdir}/bmputil-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Written by the build from the option table (src/cli).
install(FILES ${gzdir}/bmputil-cli.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME bmputil-cli)
install(FILES ${pkg}/copyright ${gzdir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET bmputil)
  install(TARGETS bmputil RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${gzdir}/bmputil.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${pkg}/bmputil.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${pkg}/bmputil.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${pkg}/org.example.bmputil.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bmputil)
set(CPACK_PACKAGE_VENDOR "bmputil developers")
set(CPACK_PACKAGE_CONTACT "${BMPUTIL_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian wants description lines of at most 80 characters.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Cuts one map bitmap into numbered BMP tiles at 1, 4, 8, 16 or 24 bits per
 pixel and writes mapinfo.dat, the grid and geographic extent file of the
 Quorel CE handheld map viewer. Comes with a window (bmputil) and a
 command-line program (bmputil-cli).")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BMPUTIL_HOMEPAGE}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's captions are Japanese on Japanese systems; Latin captions use DejaVu Sans (Condensed). Qt's
# own dialogs and buttons follow in Japanese with Qt's translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, fonts-dejavu-core, fonts-dejavu-extra, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)
