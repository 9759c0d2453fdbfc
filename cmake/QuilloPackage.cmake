# The Debian package: `cpack -G DEB` in the build folder. It holds what
# `cmake --install` puts under /usr; the libraries it needs come from
# dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME quillo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Track courier parcels in bulk")
set(CPACK_PACKAGE_DESCRIPTION
  "Paste hundreds of waybill numbers; Quillo queries the tracking service for each, fills a table with carrier, first and latest scan, status and route, colours the rows by status and re-queries the batch on a timer.")
set(CPACK_PACKAGE_CONTACT "The Quillo developers")
set(CPACK_STRIP_FILES ON)
# Installed with DESTDIR and the prefix /usr, so what the install step writes
# (the desktop entry's Exec) names /usr and not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Chinese glyphs, and Chinese texts in Qt's own dialogs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")
include(CPack)
