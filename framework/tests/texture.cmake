# Texture framework: fixture texture libraries (built for tests only) and the tests that load
# them through the stand-in core's host.
set(TEXTURE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/texture)

quil_add_plugin(TexFixtures TEST_FIXTURE
  SOURCES ${TEXTURE_TEST_DIR}/TexFixtureMapped.cpp
          ${TEXTURE_TEST_DIR}/TexFixtureCommon.cpp
          ${TEXTURE_TEST_DIR}/UVWGenFixture.cpp
          ${TEXTURE_TEST_DIR}/TexFixtureTransform.cpp
          ${TEXTURE_TEST_DIR}/TexFixtureFloat.cpp
          ${TEXTURE_TEST_DIR}/TexFixturesLib.cpp
  LIBS quil_framework_texture)
quil_add_plugin(TexFixtureNoise TEST_FIXTURE
  SOURCES ${TEXTURE_TEST_DIR}/TexFixtureNoise.cpp
  LIBS quil_framework_texture)

quil_add_test(framework_texture_tests
  SOURCES ${TEXTURE_TEST_DIR}/NoiseTest.cpp
          ${TEXTURE_TEST_DIR}/FractalNoiseTest.cpp
          ${TEXTURE_TEST_DIR}/PlacementTest.cpp
          ${TEXTURE_TEST_DIR}/ColorCorrectChannelTest.cpp
          ${TEXTURE_TEST_DIR}/CommonTextureTest.cpp
          ${TEXTURE_TEST_DIR}/MappedTextureTest.cpp
          ${TEXTURE_TEST_DIR}/UVWGenTest.cpp
          ${TEXTURE_TEST_DIR}/TextureDescTest.cpp
  LIBS quil_framework_texture
  THREADED "MappedTexture.ConcurrentThreadsMatchOneThread")
add_dependencies(framework_texture_tests quil_TexFixtures quil_TexFixtureNoise)
# The listing test runs the built descdump over the fixture libraries.
add_dependencies(framework_texture_tests descdump)
