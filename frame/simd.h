// Which instruction-set paths the decoders compile.  Every choice between a
// plain function and its SIMD twin tests one of these macros and nothing
// else, so a build with DOVU_SIMD_OFF defined (the DOVU_SIMD=OFF option)
// runs the plain paths everywhere.  A path chosen at run time belongs here
// too, under the same definition, so that the option turns it off as well.
#pragma once

#if defined(__SSE2__) && !defined(DOVU_SIMD_OFF)
#define DOVU_HAVE_SSE2 1
#else
#define DOVU_HAVE_SSE2 0
#endif
