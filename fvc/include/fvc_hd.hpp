// Qualifier of the arithmetic that the compute library's CPU kernels and its GPU kernel module
// share: host and device functions for the CUDA compiler, nothing for the C++ compilers.
#pragma once

#if defined(__CUDA__)
#define FVC_HD __attribute__((host, device))
#else
#define FVC_HD
#endif
