# Particle systems: expansion of points and multipoints per million particles (bounds pass and
# create pass), mesh-instancing triangles per second, and allocations per leaf test. The
# plug-in's classes are compiled in; the libraries are loaded from the plug-in folder.
if(TARGET quil_GeomParticleInstance)
  quil_add_benchmark(bench_particles SOURCES ParticlesBench.cpp
    LIBS quil_GeomParticleInstance_classes quil_particle_leaves quil_hair_core quil_mesh_core)
  target_compile_definitions(bench_particles PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
  add_dependencies(bench_particles quil_GeomParticleInstance quil_GeomStaticMesh)
endif()
