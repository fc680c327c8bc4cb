# Trim geometry in the parameter plane: predicates, ear clipping, loop splitting and difference,
# the ranking of ears, crossed-cell triangulation, curve tessellation and curve-list nesting, on small loops.
quil_add_test(nurbs_trims_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/trims/LoopGeometryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trims/BestIndexTreeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trims/EarClippingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trims/CornerPairGuessTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trims/LoopPointTreeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trims/LoopSplittingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trims/LoopDifferenceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trims/HoleBridgingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trims/TrimCurveTessellationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/trims/TrimCurveListsTest.cpp
  LIBS quil_nurbs_core
  THREADED "CrossedCellThreads.*")
