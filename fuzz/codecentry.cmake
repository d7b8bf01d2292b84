# SPDX-License-Identifier: BSD-2-Clause
dovu_add_fuzz_target(NAME codecentry SOURCES codecentry_fuzz.cpp LIBRARIES DOVUCODC_static)
