# The per-face texture file reader and its filters, seeded with the shared files.
quil_shared_data_dir(QUIL_FUZZ_SHARED_DATA)
quil_add_fuzzer(fuzz_ptex SOURCES ${CMAKE_CURRENT_LIST_DIR}/PtexFuzz.cpp LIBS quil_ptex
  SEEDS ${QUIL_FUZZ_SHARED_DATA}/ptex)
