# SPDX-License-Identifier: GPL-3.0-or-later
# Login, start-up, module settings and the program's end: qt6400_add_test(<name> SOURCES tst_<name>.cpp [GUI])
qt6400_add_test(tst_modulesettings SOURCES tst_modulesettings.cpp)
qt6400_add_test(tst_login SOURCES tst_login.cpp GUI)
qt6400_add_test(tst_loginboxes SOURCES tst_loginboxes.cpp GUI)
# The same again on a real X server without a window manager, where no window is made active.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME tst_loginboxes_xcb
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:tst_loginboxes>)
  set_tests_properties(tst_loginboxes_xcb PROPERTIES TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT6400_EXPECT_PLATFORM=xcb;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
else()
  message(WARNING "xvfb-run not found: tst_loginboxes runs offscreen only (scripts/install-deps.sh installs xvfb)")
endif()
qt6400_add_test(tst_startup SOURCES tst_startup.cpp GUI)
qt6400_add_test(tst_fulldisk SOURCES tst_fulldisk.cpp GUI)
qt6400_add_test(tst_modulesettingspanel SOURCES tst_modulesettingspanel.cpp GUI)
qt6400_add_test(tst_shutdown SOURCES tst_shutdown.cpp GUI)
