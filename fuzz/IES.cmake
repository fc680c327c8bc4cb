# The IES profile reader and the evaluations of what it read; seeded with the shared profiles.
quil_add_fuzzer(fuzz_ies_profile SOURCES ${CMAKE_CURRENT_LIST_DIR}/IESProfileFuzz.cpp LIBS quil_ies_profile
  SEEDS ${QUIL_IES_PROFILES_DIR})
