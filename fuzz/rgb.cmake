# SPDX-License-Identifier: BSD-2-Clause
dovu_add_fuzz_target(NAME rgb SOURCES rgb_fuzz.cpp LIBRARIES DOVURGB_static)
