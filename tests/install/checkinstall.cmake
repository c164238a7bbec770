# SPDX-License-Identifier: GPL-3.0-or-later
# What cmake --install lays out, checked in a scratch prefix:
#   cmake -DBUILD=<build> -DWORK=<scratch> -DSOURCE=<source> -DVERSION=<version>
#         -DAPPSTREAMCLI=<appstreamcli> -P checkinstall.cmake
file(REMOVE_RECURSE ${WORK})
set(root ${WORK}/usr)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${root}
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(problems)
foreach(file
    bin/qt6400k bin/qt6400-sim bin/qt6400ctl bin/qt6400d
    lib/systemd/system/qt6400d.service share/doc/qt6400k-tools/examples/qt6400d.toml
    share/man/man5/qt6400d.toml.5.gz
    share/applications/qt6400k.desktop
    share/icons/hicolor/scalable/apps/qt6400k.svg
    share/metainfo/io.github.qt6400k.qt6400k.metainfo.xml
    share/doc/qt6400k/copyright share/doc/qt6400k/changelog.gz
    share/doc/qt6400k-tools/copyright share/doc/qt6400k-tools/changelog.gz)
  if(NOT EXISTS ${root}/${file})
    list(APPEND problems "missing ${file}")
  endif()
endforeach()

# Every program has its manual page, and every page is compressed without a name or a time
# stamp (gzip flags 0, mtime 0: the same text always gives the same bytes).
file(GLOB programs RELATIVE ${root}/bin ${root}/bin/*)
foreach(program IN LISTS programs)
  if(NOT EXISTS ${root}/share/man/man1/${program}.1.gz)
    list(APPEND problems "no manual page for ${program}")
  endif()
endforeach()
file(GLOB compressed ${root}/share/man/man1/*.gz ${root}/share/man/man5/*.gz ${root}/share/doc/*/*.gz)
foreach(file IN LISTS compressed)
  file(READ ${file} header LIMIT 8 HEX)
  if(NOT header STREQUAL "1f8b080000000000")
    list(APPEND problems "${file} is not compressed with gzip -n (header ${header})")
  endif()
endforeach()

# Each file in one of the two packages (components desktop and tools), none in neither: the
# headless one without the window and its desktop files, the desktop one without the others.
file(GLOB_RECURSE everything RELATIVE ${root} ${root}/*)
set(packaged)
foreach(component desktop tools Unspecified)
  set(prefix ${WORK}/${component}/usr)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} --component ${component}
    RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install --component ${component} failed: ${status}")
  endif()
  file(GLOB_RECURSE files_${component} RELATIVE ${prefix} ${prefix}/*)
  list(APPEND packaged ${files_${component}})
endforeach()
if(files_Unspecified)
  list(APPEND problems "installed in no package: ${files_Unspecified}")
endif()
list(SORT everything)
list(SORT packaged)
if(NOT everything STREQUAL packaged)
  list(APPEND problems "the two packages do not hold each file once: ${packaged}")
endif()
foreach(file IN LISTS files_tools)
  if(file MATCHES "^(bin/qt6400k|share/(applications|icons|metainfo)/.*|share/man/man1/qt6400k\\.1\\.gz)$")
    list(APPEND problems "the headless package holds ${file}")
  endif()
endforeach()
foreach(file IN LISTS files_desktop)
  if(file MATCHES "^(bin/qt6400(d|ctl|-sim)|lib/systemd/.*)$")
    list(APPEND problems "the desktop package holds ${file}")
  endif()
endforeach()

# The newest release named by the metainfo and by the changelog is this version.
file(READ ${SOURCE}/data/io.github.qt6400k.qt6400k.metainfo.xml metainfo)
string(REGEX MATCH "<release version=\"([^\"]*)\"" _ "${metainfo}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  list(APPEND problems "metainfo's newest release is ${CMAKE_MATCH_1}, not ${VERSION}")
endif()
file(STRINGS ${SOURCE}/packaging/changelog.in first LIMIT_COUNT 1)
if(NOT first MATCHES "^qt6400k \\(${VERSION}\\) ")
  list(APPEND problems "changelog's newest entry is not ${VERSION}: ${first}")
endif()

# The desktop entry, the icon and the metainfo as a software centre finds them.
execute_process(COMMAND ${APPSTREAMCLI} validate-tree --no-net ${WORK}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  list(APPEND problems "appstreamcli validate-tree: ${out}")
endif()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "${text}")
endif()
