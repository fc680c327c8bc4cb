# The main material's direction samplers: ns per direction of the Ward, Blinn and Phong lobes
# (sampleDirection into a spawned context) and of the own model's sampling with its density,
# each beside a cosine-weighted hemisphere sample in the same run, with heap allocations counted.
quil_add_benchmark(bench_material_sampling SOURCES MaterialSamplingBench.cpp LIBS quil quil_material_core)
