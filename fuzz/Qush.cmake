# The .qush spherical-harmonics scene-file reader, and a write and read back of what it accepts;
# seeded with files the writer made.
quil_add_fuzzer(fuzz_qush SOURCES ${CMAKE_CURRENT_LIST_DIR}/QushFuzz.cpp LIBS quil_sh)
