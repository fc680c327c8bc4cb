# The physical camera's rays: generateRay per second for distortion types 0, 1 and 2 (a loaded
# lens file), with and without aperture blades, on one and on all threads, beside a bare
# thin-lens ray written in the benchmark (their time ratio), with heap allocations per ray.
quil_add_benchmark(bench_physical_camera SOURCES PhysicalCameraBench.cpp LIBS quil_camera_physical quil)
