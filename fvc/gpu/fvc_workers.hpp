// The interface between the stand-in driver of the tests and the host execution of the kernel
// module for a launch that the stand-in spreads over several threads (fvc/tests/gpu/fake_cuda.cpp).
#pragma once

#include <cstdint>

namespace fvc_gpu {

/// One worker of such a launch: it runs the work items w with w % workers == worker, reads and
/// writes the arrays through views of its own (so that it does not see what the other workers
/// write until the driver merges the views), and reports each atomic operation, which the driver
/// applies to the arrays themselves.
struct worker_hooks {
  int32_t workers, worker;
  void* context;
  /// The worker's view of a device address (null stays null): a copy of its own of the array
  /// for an array the kernel may write; for one it only reads, that copy when the kernel writes
  /// the array through another parameter, else the array itself.  The launch asks for every
  /// writable parameter first.
  void* (*view)(void* context, void* address, bool writable);
  /// An atomic operation of work item `item` on a view address: atomic_op_min lowers an int32 to
  /// the value, atomic_op_add adds the value (the bits of a float).
  void (*atomic)(void* context, void* address, int32_t op, uint32_t value, int64_t item);
};
constexpr int32_t atomic_op_min = 0, atomic_op_add = 1;

}  // namespace fvc_gpu
