# The stand-in DarkTree engine's material file reader.
quil_add_fuzzer(fuzz_darktree_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/DarkTreeFileFuzz.cpp LIBS quil_dte_file)
