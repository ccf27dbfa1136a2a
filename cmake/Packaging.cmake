# `make package` (or `cmake --build build --target package`): a Debian package of both programs with their
# desktop entry, icons, metainfo, manual pages and bash completion.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME larkspire)
set(CPACK_PACKAGE_VENDOR "The Larkspire developers")
set(CPACK_PACKAGE_CONTACT "The Larkspire developers <larkspire@users.noreply.github.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description under the summary; CPack indents it for dpkg.
set(CPACK_PACKAGE_DESCRIPTION "Larkspire reviews single pages of client websites: a technical SEO audit
over HTTP, a content review by a local large language model served by Ollama,
and a structured-data check (JSON-LD, Microdata, RDFa) compared with the
visible text. Projects, tasks and notes are kept in a folder of your choice;
client reports are exported as Markdown or A4 PDF. The package holds the
window (larkspire) and the command line (larkspire-cli).")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Dependencies come from the binaries themselves (dpkg-shlibdeps), so they follow whatever the build links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
