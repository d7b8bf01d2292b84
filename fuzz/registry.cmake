# SPDX-License-Identifier: BSD-2-Clause
dovu_add_fuzz_target(NAME registry SOURCES registry_fuzz.cpp LIBRARIES dovu_registry_core)
