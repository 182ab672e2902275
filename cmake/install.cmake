# Installing the analyser (cmake --install) and its Debian package (cpack -G DEB).
#
# bin/                      orvante (the sealed executable), tekscope-sim
# share/orvante/            DRIVERS.LST, driver and normalisation files, pictures, header.hgl:
#                           the files a new per-user working directory is set up from
# share/man/man1/           orvante.1.gz, tekscope-sim.1.gz
# share/applications/       orvante.desktop, with its icons in share/icons/hicolor
# share/doc/orvante/        README.md
include(GNUInstallDirs)


# The executable the integrity test accepts is the sealed copy in the run directory; it is
# installed byte for byte (no strip, no RPATH change, which would break its seal).
install(PROGRAMS ${ORVANTE_RUN_DIR}/orvante DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tekscope-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Every asset there is, and the drawn pictures.
file(GLOB ORVANTE_INSTALL_ASSETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
list(FILTER ORVANTE_INSTALL_ASSETS EXCLUDE REGEX "/README[^/]*$")
get_directory_property(ORVANTE_INSTALL_PICTURES DIRECTORY ${CMAKE_SOURCE_DIR}/tools
  DEFINITION ORVANTE_PICTURE_FILES)
install(FILES ${ORVANTE_INSTALL_ASSETS} ${ORVANTE_INSTALL_PICTURES}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/orvante)

# The manual pages go in compressed, as Debian keeps them (gzip -n: no name or time inside, so
# the same page gives the same bytes).
find_program(ORVANTE_GZIP gzip REQUIRED)
set(ORVANTE_MAN_PAGES)
foreach(page orvante tekscope-sim)
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${ORVANTE_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/man/${page}.1 > ${gz}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}.1
    COMMENT "Compressing the manual page ${page}(1)")
  list(APPEND ORVANTE_MAN_PAGES ${gz})
endforeach()
add_custom_target(orvante_man_pages ALL DEPENDS ${ORVANTE_MAN_PAGES})
install(FILES ${ORVANTE_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/orvante.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 72 256)
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}/orvante.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Its dependencies come from dpkg-shlibdeps (libsdl2, libpng, libc...).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvante)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvante")
set(CPACK_PACKAGE_CONTACT "Orvante developers <orvante@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "FFT spectrum analyser for TekScope-family oscilloscopes on a serial line")
set(CPACK_PACKAGE_DESCRIPTION
  "Orvante reads 1024-sample waveform records from a TekScope-family digital\n"
  "oscilloscope over RS-232, windows, transforms and averages them, and shows a live\n"
  "spectrum in dB with cursors, peaks, THD and ripple. It includes tekscope-sim, a\n"
  "simulated oscilloscope, so it can be tried without an instrument.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "man-db")
set(CPACK_STRIP_FILES OFF)
include(CPack)

