# Trims packed into the three lists of a TrimmingRegionsComplex.
quil_add_fuzzer(fuzz_nurbs_trims SOURCES ${CMAKE_CURRENT_LIST_DIR}/NurbsTrimsFuzz.cpp LIBS quil_nurbs_core quil)
