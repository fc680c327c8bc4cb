# The measured BRDF table as a material reads it from a bitmap: layout checks, lookups, the
# importance build and sampling on arbitrary sizes, counts and pixel values.
quil_add_fuzzer(fuzz_measured_brdf SOURCES ${CMAKE_CURRENT_LIST_DIR}/MeasuredBrdfFuzz.cpp LIBS quil_sampled_core)
