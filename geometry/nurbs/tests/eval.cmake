# The evaluation mathematics: control nets, curve and surface evaluation, knot-insertion
# splits and domain restriction, tested directly against quil_nurbs_core. The core library is
# linked as well: the folder's sources compile in batches, and a batch that holds evaluation
# code may also hold code of the keyframe reading, which calls the core.
quil_add_test(nurbs_eval_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/eval/ControlNetTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/eval/SurfaceEvaluatorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/eval/SplitTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/eval/DomainRestrictionTest.cpp
  LIBS quil_nurbs_core quil
  THREADED "SurfaceEvaluatorThreads.*")
