# SPDX-License-Identifier: GPL-3.0-or-later
# Included by the top-level CMakeLists before the libraries, so that the code under test carries
# the coverage instrumentation libFuzzer steers by and the sanitizers that catch its faults.
option(QT6400K_FUZZ "Build the libFuzzer targets of fuzz/ (clang only)" OFF)
if(QT6400K_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QT6400K_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
