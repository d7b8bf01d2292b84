dovu_add_fuzz_target(NAME avi SOURCES avi_fuzz.cpp LIBRARIES dovu_host DOVURGB_static)
