# SPDX-License-Identifier: BSD-2-Clause
dovu_add_fuzz_target(NAME cram SOURCES cram_fuzz.cpp LIBRARIES DOVUCRAM_static)
