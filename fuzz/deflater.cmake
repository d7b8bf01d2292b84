# SPDX-License-Identifier: BSD-2-Clause
# Needs libdeflate (the Adler-32), which the fuzz build may lack.
if(TARGET dovu_row_deflater)
  dovu_add_fuzz_target(NAME deflater SOURCES deflater_fuzz.cpp LIBRARIES dovu_row_deflater ZLIB::ZLIB)
endif()
