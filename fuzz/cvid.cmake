# SPDX-License-Identifier: BSD-2-Clause
dovu_add_fuzz_target(NAME cvid SOURCES cvid_fuzz.cpp LIBRARIES DOVUCVID_static)
