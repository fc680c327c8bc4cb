# The main material: BSDFs per hit from its pools (newBSDF and deleteBSDF with constant textures)
# on one and on all threads, beside the same work with an element made by new; and the layered
# BRDF's per-hit and per-side set-up (initHit, getBRDF) of the four reflection models.
quil_add_benchmark(bench_main_material SOURCES MainMaterialBench.cpp LIBS quil quil_material_core)
target_compile_definitions(bench_main_material PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
# Heap allocations inside the plug-in are counted by a malloc the program exports to it.
set_target_properties(bench_main_material PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(bench_main_material quil_BRDFQuilMtl)
