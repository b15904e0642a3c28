# `make package`: a Debian package of everything installed, made by CPack's DEB generator. The
# libraries it depends on are worked out from the programs and modules themselves
# (dpkg-shlibdeps); what is loaded without being linked is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME folivant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Folivant")
set(CPACK_PACKAGE_CONTACT "Folivant maintainers <maintainers@users.noreply.c-seed-7cf96073.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "flatten photographs of documents and open books into page images")
set(CPACK_PACKAGE_DESCRIPTION
  "Folivant turns photographs of paper documents and of open books into flat, upright page
images of a standard paper size (A0-A7, B0-B7 at 150-600 DPI). The desktop program, folivant,
finds each sheet's outline and the fold of a book spread and lets the user correct them; the
command-line tool, folivant-batch, does the same for scripts and whole collections, with lists
of inputs, re-runs that pass over what is done, a JSON report and a searchable PDF.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds its display plugins at run time: without them the window cannot open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# --ocr eng needs the English data; other languages come as tesseract-ocr-LANG.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tesseract-ocr-eng")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "parallel")
set(CPACK_PACKAGE_INSTALL_DIRECTORY folivant)
include(CPack)
