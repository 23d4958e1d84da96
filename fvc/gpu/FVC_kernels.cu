// The GPU kernel module FVC_kernels.ptx: one translation unit of every kernel source, since a
// CUDA module is one PTX text.  The host compilation builds the same sources one by one.
#include "fvc/gpu/kernels_cell.cu"
#include "fvc/gpu/kernels_cell3d.cu"
#include "fvc/gpu/kernels_eos_turb.cu"
#include "fvc/gpu/kernels_face.cu"
#include "fvc/gpu/kernels_face2.cu"
#include "fvc/gpu/kernels_source.cu"
#include "fvc/gpu/kernels_vector.cu"
#include "fvc/gpu/module_globals.cu"
