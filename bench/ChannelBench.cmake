# Render channels: ns per scripted hit through the sequence's intersection shader with 0, 1 and 3
# chained channels, and the callbacks' per-sample operations per second.
quil_add_benchmark(bench_channels SOURCES ChannelBench.cpp LIBS quil quil_channels_common)
target_compile_definitions(bench_channels PRIVATE QUIL_PLUGIN_DIR="${QUIL_PLUGIN_DIR}")
add_dependencies(bench_channels quil_RenderChannelColor quil_RenderChannelMultiMatte)
