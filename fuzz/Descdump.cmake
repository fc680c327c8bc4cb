# The plug-in manager's folder list and saved state.
quil_add_fuzzer(fuzz_descdump SOURCES ${CMAKE_CURRENT_LIST_DIR}/DescdumpFuzz.cpp LIBS quil_plugin_manager)
