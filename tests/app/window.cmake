# SPDX-License-Identifier: GPL-3.0-or-later
qt6400_add_test(tst_mainwindow SOURCES tst_mainwindow.cpp GUI)

# Pictures of the windows for the README (scripts/screenshots.sh); not built by default.
add_executable(qt6400-screenshots EXCLUDE_FROM_ALL screenshots.cpp)
target_link_libraries(qt6400-screenshots PRIVATE qt6400ui qt6400testsupport)
target_compile_definitions(qt6400-screenshots PRIVATE QT6400_SIM_PATH="$<TARGET_FILE:qt6400-sim>")
add_dependencies(qt6400-screenshots qt6400-sim)
set_target_properties(qt6400-screenshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
