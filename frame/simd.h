// Which instruction-set paths the decoders compile.  Every choice between a
// plain function and its SIMD twin tests one of these macros and nothing
// else, so a build with DOVU_SIMD_OFF defined (the DOVU_SIMD=OFF option)
// runs the plain paths everywhere.  Paths chosen at run time, should any
// appear, are turned off by the same definition.
#pragma once

#if defined(__SSE2__) && !defined(DOVU_SIMD_OFF)
#define DOVU_HAVE_SSE2 1
#else
#define DOVU_HAVE_SSE2 0
#endif
