# Scaling of per-sample paths on a pool of render threads started once: wall and CPU time,
# voluntary switches and heap allocations per call on 1, 2, 4 (and 8) threads in interleaved
# rounds, with the efficiency against one thread. A program of its own (its own main and
# options); ScalingCompare.py runs two builds of it side by side.
if(TARGET quil_fog)
  quil_add_benchmark(bench_scaling
    SOURCES ScalingBench.cpp ScalingPaths.cpp ScalingGeometryPaths.cpp ScalingShadingPaths.cpp ScalingFogPaths.cpp
    LIBS quil quil_displaced quil_sh_render quil_hair_core quil_rayserver)
  target_compile_definitions(bench_scaling PRIVATE
    QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}" QUIL_TEST_PLUGIN_DIR="${QUIL_TEST_PLUGIN_DIR}")
  # Heap allocations inside the plug-ins are counted by a malloc the program exports to them.
  set_target_properties(bench_scaling PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(bench_scaling quil_GeomStaticMesh quil_GeomStaticDisplacedMesh quil_DisplacementFixtures
    quil_SphericalHarmonics quil_TestNode quil_MayaLightDirect quil_TexBitmap quil_TexMax quil_TexNoise quil_BRDFBlinn
    quil_LightOmni quil_VolumeEnvironmentFog)
endif()
