# Particle leaf tests (disks and streaks, static and moving) beside triangle pairs covering the
# same disks, and box slab tests.
quil_add_benchmark(bench_simple_geometry
  SOURCES SimpleGeometryBench.cpp ${CMAKE_SOURCE_DIR}/geometry/simple/box/BoxPrimitive.cpp
  LIBS quil_simple_core quil_particle_leaves quil_smoothed_core)
