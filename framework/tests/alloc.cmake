# Allocation, diagnostics and the framework's containers.
quil_add_test(framework_alloc_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AllocationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TableSequenceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PoolCacheTest.cpp
  LIBS quil_framework_base
  THREADED "GlobalAllocation.FailureTextsBelongToTheirThread:SequenceAllocator.LockedAllocationsFromManyThreadsAreDistinct")
