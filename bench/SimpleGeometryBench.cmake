# Particle leaf tests (disks and streaks, static and moving) beside triangle pairs covering the
# same disks, and box slab tests.
quil_add_benchmark(bench_simple_geometry
  SOURCES SimpleGeometryBench.cpp
  LIBS quil_GeomBox_classes quil_simple_core quil_particle_leaves quil_smoothed_core)
