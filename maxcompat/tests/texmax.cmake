# quil_TexMax: the library, its descriptors and the textures of the first set, driven through the
# stand-in core's host; fixture inputs in quil_TexMaxFixtures.
set(TEXMAX_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

quil_add_plugin(TexMaxFixtures TEST_FIXTURE
  SOURCES ${TEXMAX_TEST_DIR}/fixtures/TexMaxFixtures.cpp
          ${TEXMAX_TEST_DIR}/fixtures/GPUFixtures.cpp
          ${TEXMAX_TEST_DIR}/fixtures/RecordingMaterial.cpp
  LIBS quil_maxcompat_textures)

quil_add_test(maxcompat_texmax_tests
  SOURCES ${TEXMAX_TEST_DIR}/LibraryTest.cpp
          ${TEXMAX_TEST_DIR}/ListingTest.cpp
          ${TEXMAX_TEST_DIR}/AdapterTest.cpp
          ${TEXMAX_TEST_DIR}/CombinerTest.cpp
          ${TEXMAX_TEST_DIR}/BlendingTest.cpp
          ${TEXMAX_TEST_DIR}/CompositeTest.cpp
          ${TEXMAX_TEST_DIR}/ColorSpaceTest.cpp
          ${TEXMAX_TEST_DIR}/ColorCorrectTest.cpp
          ${TEXMAX_TEST_DIR}/ColorCorrectionTest.cpp
  LIBS quil quil_framework_base quil_single_test_support)
add_dependencies(maxcompat_texmax_tests quil_TexMax quil_TexMaxFixtures descdump)

# Layered, curve, wrapper and bounding-box plug-ins of quil_TexMax.
quil_add_test(maxcompat_layer_tests
  SOURCES ${TEXMAX_TEST_DIR}/LayeredTest.cpp
          ${TEXMAX_TEST_DIR}/WrapperCurveTest.cpp
          ${TEXMAX_TEST_DIR}/ObjectBBoxTest.cpp
  LIBS quil quil_framework_base quil_single_test_support
  THREADED "TexBezierCurveThreads.*")
add_dependencies(maxcompat_layer_tests quil_TexMax quil_TexMaxFixtures descdump)
