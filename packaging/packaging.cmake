# Desktop integration and the Debian package.
#
# cmake --install also puts in PREFIX/share: the desktop entries (scenes open
# with the player; archives play their show), the file types of LightWave
# scenes and Zelvor archives for shared-mime-info, the icon, bash completion
# for the four programs, and the default show as zelvor/QUENDAR.ZLV, which
# the player finds beside its bin/ folder when no other QUENDAR.ZLV is there.
#
# `cpack -G DEB` in the build folder makes zelvor_VERSION_ARCH.deb installed
# under /usr, its library dependencies worked out by dpkg-shlibdeps.
set(ZELVOR_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
install(FILES ${ZELVOR_PACKAGING}/zelvor.desktop ${ZELVOR_PACKAGING}/zelvor-archive.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZELVOR_PACKAGING}/zelvor-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  RENAME zelvor.xml)
install(FILES ${ZELVOR_PACKAGING}/zelvor.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(program zelvor zelvor-pack zelvor-info zelvor-export)
  install(FILES ${ZELVOR_PACKAGING}/zelvor.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()
# The show is part of the default build (target show, set up at the end of
# the configuration, hence not yet known here).
install(FILES ${CMAKE_BINARY_DIR}/QUENDAR.ZLV DESTINATION ${CMAKE_INSTALL_DATADIR}/zelvor)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Zelvor developers <zelvor@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time player for LightWave scenes with music")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Zelvor plays 3D animations authored in LightWave 6 and later (text scenes,\n"
  "LWO2 objects with Targa, JPEG and PNG textures, loose or from a DAT1 archive)\n"
  "in a full-screen OpenGL window while a tracker module or sample stream plays.\n"
  "It renders them headless to pictures or, through ffmpeg, to finished videos,\n"
  "and exports them to glTF 2.0 or to a web page that plays the show offline.\n"
  "A 45-second show made by the project's own tools comes with it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Besides the libraries: the overlay's font, which fontconfig finds by name.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# An OpenGL driver (Mesa's covers every machine), and ffmpeg for finished videos.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, ffmpeg")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xvfb, bash-completion")
include(CPack)
