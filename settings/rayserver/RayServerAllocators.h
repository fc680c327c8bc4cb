// Block sizes of the ray server's element allocators. Every allocator is a SequenceAllocator
// (framework/plugin/Sequence.h): elements never move once handed out, blocks are allocated one
// at a time (a request larger than a block gets a block of exactly its size) and freed as a
// whole; a block that cannot be had throws "[_SequenceBlock] Could not allocate memory".
//
// Instances and their locking (element sizes are sizeof on this platform):
// - triangles (SimpleStaticTriangle, SimpleMovingTriangle): the trees' face stores, one
//   triangle at a time under the store's lock (addFace), each element constructed;
// - tree nodes and leaf lists (triangle pointers): the trees' node and reference stores, under
//   their locks, shared by the build records of one build;
// - build records: each build record's own build list (geometry/mesh/BuildList.h, 20000 records
//   per block), used without a lock.
#pragma once

namespace QUtils {

// Elements per block of the triangle, node and leaf-list stores of both triangle trees.
constexpr int rayServerBlockSize = 20000;

// The primitive trees' two allocators: element blocks of 40000 and of 20000.
constexpr int primitiveTreeLargeBlock = 40000;
constexpr int primitiveTreeSmallBlock = 20000;

}  // namespace QUtils
