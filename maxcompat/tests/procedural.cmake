# The two-colour procedural maps of quil_TexMax.
quil_add_test(maxcompat_procedural_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProceduralMapTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SwirlNoiseTest.cpp
  LIBS quil quil_framework_base quil_single_test_support quil_maxcompat_textures quil_framework_texture)
add_dependencies(maxcompat_procedural_tests quil_TexMax quil_TexMaxFixtures quil_TexFixtures descdump)

# TexNoiseMax's filtered path and the maps' gradient scales through a UVW generator with
# derivatives; the concurrent first frame begins run under the thread sanitizer.
quil_add_test(maxcompat_noise_filter_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NoiseFilterTest.cpp
  LIBS quil quil_framework_base quil_maxcompat_textures quil_framework_texture
  THREADED "TexNoiseMaxThreads.*")
add_dependencies(maxcompat_noise_filter_tests quil_TexMax quil_TexMaxFixtures quil_TexFixtures)
