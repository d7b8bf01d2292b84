dovu_add_fuzz_target(NAME avi SOURCES avi_fuzz.cpp LIBRARIES dovu_host dovu_convert DOVURGB_static)
