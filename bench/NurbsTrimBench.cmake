# Triangulation of crossed cells of the NURBS domain: ear clipping and hole subtraction.
quil_add_benchmark(bench_nurbs_trims SOURCES ${CMAKE_CURRENT_LIST_DIR}/NurbsTrimBench.cpp LIBS quil_nurbs_core)

# The public earcut, timed beside the ear clipping on the same loops as a reference figure only:
# QUIL_EARCUT_DIR is the folder holding earcut.hpp, by default the shared anchors' folder beside
# the source tree when it is there (empty leaves it out; the product never includes it).
set(QUIL_EARCUT_DEFAULT_DIR "")
if(EXISTS ${CMAKE_SOURCE_DIR}/../shared/anchors/earcut/earcut.hpp)
  get_filename_component(QUIL_EARCUT_DEFAULT_DIR ${CMAKE_SOURCE_DIR}/../shared/anchors/earcut ABSOLUTE)
endif()
set(QUIL_EARCUT_DIR "${QUIL_EARCUT_DEFAULT_DIR}" CACHE PATH "Folder of earcut.hpp for the trim benchmark's reference figures")
if(QUIL_EARCUT_DIR)
  target_include_directories(bench_nurbs_trims SYSTEM PRIVATE ${QUIL_EARCUT_DIR})
  target_compile_definitions(bench_nurbs_trims PRIVATE QUIL_BENCH_EARCUT)
endif()

# Joining holes into their loop, and the crossed cell around them, for columns, rows and grids of holes.
quil_add_benchmark(bench_nurbs_holes SOURCES ${CMAKE_CURRENT_LIST_DIR}/NurbsHoleBench.cpp LIBS quil_nurbs_core)
