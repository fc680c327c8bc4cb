# Mesh set-up from parameter values, and the queries of a set-up mesh.
quil_add_fuzzer(fuzz_mesh_setup SOURCES ${CMAKE_CURRENT_LIST_DIR}/MeshSetupFuzz.cpp LIBS quil_mesh_core)
