# Maya placement and cached textures of quil_TexMaya: place2dTexture's getUVW from its cache
# against a computed transform, with UV noise against without, and TexMayaContrast cached
# against computed, side by side as ratios; heap allocations per sample.
quil_add_benchmark(bench_maya_placement SOURCES MayaPlacementBench.cpp LIBS quil quil_framework_base)
target_compile_definitions(bench_maya_placement PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
add_dependencies(bench_maya_placement quil_TexMaya)
