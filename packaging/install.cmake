# What `cmake --install` puts in a prefix, and the Debian package CPack makes
# of it (scripts/package builds it). Included from the top CMakeLists.txt,
# after the targets; paths are from the top of the tree.

# ---- The libraries: versioned, in the private folder -------------------
# liblnstm-runtime and libpayroll carry the project's major version in
# their sonames. Only this package's programs link them, and nothing
# builds against them, so their unversioned development links are not
# installed. The module is loaded by its file name, liblnstm.so (the
# payroll application names it so), so it keeps that name and has no
# soname version. Each finds the others beside it.
set_target_properties(lnrt payroll PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
set_target_properties(lnrt payroll lnstm_module PROPERTIES INSTALL_RPATH "$ORIGIN")

# Shared objects are not programs: read-only for all, as Debian ships them.
set(lnstm_library_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS lnstm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS lnrt payroll
  LIBRARY DESTINATION ${LNSTM_INSTALL_PRIVATE_LIBDIR} NAMELINK_SKIP PERMISSIONS ${lnstm_library_permissions})
install(TARGETS lnstm_module
  LIBRARY DESTINATION ${LNSTM_INSTALL_PRIVATE_LIBDIR} PERMISSIONS ${lnstm_library_permissions})

# ---- The changelog: its newest entry is this version -------------------
# The package's version is project(VERSION) and the package revision
# below; the changelog's newest entry must name the same, or the package
# would describe another release. Its date is the AppStream release date.
set(LNSTM_PACKAGE_REVISION 1)
set(LNSTM_PACKAGE_VERSION ${PROJECT_VERSION}-${LNSTM_PACKAGE_REVISION})
file(STRINGS packaging/changelog lnstm_changelog_top LIMIT_COUNT 1)
if(NOT lnstm_changelog_top MATCHES "^lnstm \\(([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog: the first line is not a changelog entry's")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL LNSTM_PACKAGE_VERSION)
  message(FATAL_ERROR "packaging/changelog: the newest entry is ${CMAKE_MATCH_1}, the package is "
    "${LNSTM_PACKAGE_VERSION} (project(VERSION) and LNSTM_PACKAGE_REVISION): add an entry for it")
endif()
file(STRINGS packaging/changelog lnstm_changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT lnstm_changelog_trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry's trailer has no date")
endif()
set(lnstm_day ${CMAKE_MATCH_1})
set(lnstm_year ${CMAKE_MATCH_3})
set(lnstm_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND lnstm_months ${CMAKE_MATCH_2} lnstm_month)
math(EXPR lnstm_month "${lnstm_month} + 1")
# Two digits each (string(REGEX) sets CMAKE_MATCH_*: the matches are kept above).
string(REGEX REPLACE "^([0-9])$" "0\\1" lnstm_month ${lnstm_month})
string(REGEX REPLACE "^([0-9])$" "0\\1" lnstm_day ${lnstm_day})
set(LNSTM_RELEASE_DATE ${lnstm_year}-${lnstm_month}-${lnstm_day})

# ---- Generated files: compressed pages, the metainfo, the icon sizes ----
# gzip -n: no name or time stamp inside, so the same sources give the
# same package. rsvg-convert (librsvg2-bin) draws the PNG sizes from the SVG.
find_program(LNSTM_GZIP gzip REQUIRED)
find_program(LNSTM_RSVG_CONVERT rsvg-convert REQUIRED)
set(lnstm_generated ${CMAKE_BINARY_DIR}/packaging)
set(lnstm_generated_files)
# The manual page's header names the version and the release date.
configure_file(packaging/lnstm.1.in ${lnstm_generated}/lnstm.1 @ONLY)
foreach(pair "${lnstm_generated}/lnstm.1;lnstm.1.gz" "${CMAKE_SOURCE_DIR}/packaging/changelog;changelog.Debian.gz")
  list(GET pair 0 source)
  list(GET pair 1 output)
  add_custom_command(OUTPUT ${lnstm_generated}/${output}
    COMMAND ${LNSTM_GZIP} -9nc ${source} > ${lnstm_generated}/${output}
    DEPENDS ${source} VERBATIM)
  list(APPEND lnstm_generated_files ${lnstm_generated}/${output})
endforeach()
set(LNSTM_ICON_SIZES 16 24 32 48 64 128 256)
foreach(size ${LNSTM_ICON_SIZES})
  set(png ${lnstm_generated}/icons/${size}x${size}/lnstm.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${lnstm_generated}/icons/${size}x${size}
    COMMAND ${LNSTM_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CMAKE_SOURCE_DIR}/resources/lnstm.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/resources/lnstm.svg VERBATIM)
  list(APPEND lnstm_generated_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(lnstm_install_files ALL DEPENDS ${lnstm_generated_files})
# The desk's AppStream id, which names its desktop entry and metainfo too:
# the reverse of the project's mail domain (the changelog's and the
# maintainer's), so it stays one name the project answers for.
set(LNSTM_APP_ID example.lnstm.lnstm)
configure_file(packaging/${LNSTM_APP_ID}.metainfo.xml.in ${lnstm_generated}/${LNSTM_APP_ID}.metainfo.xml @ONLY)

# ---- What is installed beside the programs ------------------------------
install(FILES ${lnstm_generated}/lnstm.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/lnstm.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME lnstm)
install(FILES packaging/_lnstm DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES packaging/${LNSTM_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${lnstm_generated}/${LNSTM_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES resources/lnstm.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The licence is in copyright (with the copyright of what it covers), so
# LICENSE itself is not installed twice.
install(FILES README.md docs/schema.md docs/schedule.md packaging/copyright ${lnstm_generated}/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---- The Debian package -------------------------------------------------
set(CPACK_GENERATOR DEB)
# The values reach CPackConfig.cmake as written (the description holds quotes).
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME lnstm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${LNSTM_PACKAGE_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The lnstm developers <developers@lnstm.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "loan statements for a Spanish-language payroll application")
# CPack puts the summary first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "lnstm prints the statement of a payroll-deduction loan (\"Impresion de
Libranzas\"): the employee and loan data, the installment schedule built
from the payroll ledger and calendar, totals and the authorisation text.
The statement is previewed, printed on a CUPS printer, written as a PDF
file or exported as numbered page images with an index.
.
The package holds the statement module (liblnstm.so, which the payroll
application loads), the lnstm command that prints statements one by one
or in bulk, and the loan desk, a window to find employees and print their
loans' statements. The payroll database is a SQLite file or a PostgreSQL,
MariaDB/MySQL or (through ODBC) SQL Server database. The program speaks
Spanish.")
# The libraries the programs link, found by dpkg-shlibdeps; then what they
# load by name at run time: Qt's SQLite driver (the default database),
# libcups (asked whether a queue takes jobs, runtime/printer/cups_client.cpp)
# and the fonts the statement is measured and drawn in (Liberation Sans). Qt's
# platform plugins, X11's and the offscreen one of batch runs, come with
# libqt6gui6. Qt's Spanish texts and the drivers
# of the database servers are wanted by most offices, not by every run,
# and so is Qt's SVG plugin, which draws the desk's window icon;
# the ODBC drivers only by the offices whose databases they reach.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libcups2, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "qt6-translations-l10n, libqt6sql6-psql, libqt6sql6-mysql, libqt6sql6-odbc, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "odbc-postgresql, odbc-mariadb, libsqliteodbc, tdsodbc, cups")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# No maintainer scripts: the libraries are private (no ldconfig), and the
# icon cache and the desktop database are refreshed by dpkg triggers of
# the packages that own them.
include(CPack)
