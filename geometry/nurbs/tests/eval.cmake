# The evaluation mathematics: control nets, curve and surface evaluation, knot-insertion
# splits and domain restriction, tested directly against quil_nurbs_core.
quil_add_test(nurbs_eval_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/eval/ControlNetTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/eval/SurfaceEvaluatorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/eval/SplitTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/eval/DomainRestrictionTest.cpp
  LIBS quil_nurbs_core
  THREADED "SurfaceEvaluatorThreads.*")
