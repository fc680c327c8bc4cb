# The character string and the string hash table against simple models.
quil_add_fuzzer(fuzz_strings SOURCES ${CMAKE_CURRENT_LIST_DIR}/StringsFuzz.cpp LIBS quil_strings)
