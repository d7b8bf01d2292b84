# SPDX-License-Identifier: BSD-2-Clause
dovu_add_fuzz_target(NAME avi SOURCES avi_fuzz.cpp LIBRARIES dovu_module_driver dovu_convert DOVURGB_static)
