# The mesh light: samples per mesh size with heap allocations per sample, the cut-off beside a
# brute force, and the texture cache build on one and on all threads. The light is compiled in
# from its object library; the mesh plug-in is loaded from the built plug-in folder.
if(TARGET quil_light_mesh_objects)
  quil_add_benchmark(bench_mesh_light SOURCES MeshLightBench.cpp $<TARGET_OBJECTS:quil_light_mesh_objects>
    LIBS quil quil_area_light_common quil_mesh_core quil_point_light_common)
  target_compile_definitions(bench_mesh_light PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
  # Heap allocations inside the plug-ins are counted by a malloc the program exports to them.
  set_target_properties(bench_mesh_light PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(bench_mesh_light quil_GeomStaticMesh)
endif()
