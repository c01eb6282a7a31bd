# `make package`: a Debian package of what `make install` installs (the two
# programs, the desktop entry, the metainfo and the icons). Its dependencies
# are the libraries the programs link, found by dpkg-shlibdeps, and a font
# with Hangul: the page is Korean first, and its web font needs the network.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessary-tool)
set(CPACK_PACKAGE_VENDOR ${TESSARY_VENDOR})
set(CPACK_PACKAGE_CONTACT ${TESSARY_VENDOR})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION "${TESSARY_PRODUCT_NAME} connects Claude Code, the Codex CLI and OpenCode to the Tessary LLM gateway.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-nanum | fonts-noto-cjk")
include(CPack)
