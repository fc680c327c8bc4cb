# Allocation, diagnostics and the framework's containers.
quil_add_test(framework_alloc_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AllocationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TableSequenceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PoolCacheTest.cpp
  LIBS quil_framework_base
  THREADED "GlobalAllocation.FailureTextsBelongToTheirThread:SequenceAllocator.LockedAllocationsFromManyThreadsAreDistinct:ShadeCache.ThreadsGrowAndStoreInTheirOwnTablesAtOnce")

# A host with a global allocation of its own (it links the core but not the framework's
# replacement) loading plug-in libraries.
# The framework's archive is linked by its file, for the type information of the interface
# classes, without the replacement objects that its target would bring in.
quil_add_test(framework_foreign_host_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ForeignHostAllocationTest.cpp
  LIBS quil $<TARGET_FILE:quil_framework_base> quil_platform_os)
add_dependencies(framework_foreign_host_tests quil_framework_base quil_TexRemap quil_TexNoise)
