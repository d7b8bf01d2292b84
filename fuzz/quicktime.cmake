# SPDX-License-Identifier: BSD-2-Clause
dovu_add_fuzz_target(NAME quicktime SOURCES quicktime_fuzz.cpp LIBRARIES dovu_module_driver dovu_convert DOVURGB_static)
