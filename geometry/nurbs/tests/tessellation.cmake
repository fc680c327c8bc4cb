# Adaptive domain subdivision: the flatness measures, the cell tree's split, direction choice
# and trim classification, the best-first build and the leaf output, on small nets and trims.
# The core library is linked as well: the folder's batches also hold the keyframe reading.
quil_add_test(nurbs_tessellation_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tessellation/FlatnessTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tessellation/DomainCellTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tessellation/DomainTessellatorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tessellation/TrimmedAreaTest.cpp
  LIBS quil_nurbs_core quil)
