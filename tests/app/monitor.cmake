# SPDX-License-Identifier: GPL-3.0-or-later
qt6400_add_test(tst_framemeaning SOURCES tst_framemeaning.cpp)
qt6400_add_test(tst_monitorplace SOURCES tst_monitorplace.cpp)
qt6400_add_test(tst_trafficmodel SOURCES tst_trafficmodel.cpp GUI)
qt6400_add_test(tst_monitor SOURCES tst_monitor.cpp GUI)
