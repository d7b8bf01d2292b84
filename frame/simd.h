// SPDX-License-Identifier: BSD-2-Clause
// Which instruction-set paths the decoders run, chosen here and nowhere
// else.  A hot function with a SIMD twin is written twice under one name and
// signature, in files of its own side by side: the plain one in namespace
// dovu::plain (x_plain.h), the SSE2 one in dovu::sse2 (x_sse2.h).  Decoders
// call it as dovu::simd::Name, and `simd` names the set this build runs; a
// function with no twin stands outside both namespaces.  Outside the tests
// only CinepakEntryConverter::ConvertByClampTable (cinepak_tables.h) names a
// set itself: the plain conversion in every build, so that the tests can
// check the clamp table, which the SSE2 conversion never reads.
// A build with DOVU_SIMD_OFF defined (the DOVU_SIMD=OFF option) runs the
// plain set everywhere; so does a target without SSE2.  Every pair is
// compared byte for byte on random inputs by one test (simd_pairs_test.cpp).
#pragma once

#if defined(__SSE2__) && !defined(DOVU_SIMD_OFF)
#define DOVU_HAVE_SSE2 1
#else
#define DOVU_HAVE_SSE2 0
#endif

namespace dovu {

namespace plain {}
namespace sse2 {}

#if DOVU_HAVE_SSE2
namespace simd = sse2;
#else
namespace simd = plain;
#endif

}  // namespace dovu
