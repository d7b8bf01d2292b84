# SPDX-License-Identifier: BSD-2-Clause
dovu_add_fuzz_target(NAME rle SOURCES rle_fuzz.cpp LIBRARIES DOVURLE_static)
