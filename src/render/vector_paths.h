// The vector paths the renderers have in this build, and whether the
// processor can run them. Each layer also has a portable path in plain C++
// that runs everywhere, and draws exactly the same bytes.
#pragma once

// SSE4.1: on x86-64, chosen at run time; and in WebAssembly built with its
// SIMD, whose compiler carries the SSE4.1 operations over to it.
#if defined(__x86_64__) || (defined(__wasm_simd128__) && defined(__SSE4_1__))
#define SCAPE_HAS_SSE41_PATHS 1
#else
#define SCAPE_HAS_SSE41_PATHS 0
#endif

// AVX2: on x86-64, chosen at run time.
#if defined(__x86_64__)
#define SCAPE_HAS_AVX2_PATHS 1
#else
#define SCAPE_HAS_AVX2_PATHS 0
#endif

// Functions that use the vector operations are marked: on x86 only those
// functions are compiled for SSE4.1 or AVX2, so that the rest of the
// program runs on any x86-64 processor. WebAssembly is built with SIMD
// throughout, and a browser without it does not load the program.
#if SCAPE_HAS_SSE41_PATHS
#if defined(__wasm_simd128__)
#define SCAPE_SSE41
inline bool Sse41Available() { return true; }
#else
#define SCAPE_SSE41 __attribute__((target("sse4.1")))
inline bool Sse41Available() { return __builtin_cpu_supports("sse4.1"); }
#endif
#endif

#if SCAPE_HAS_AVX2_PATHS
#define SCAPE_AVX2 __attribute__((target("avx2")))
inline bool Avx2Available() { return __builtin_cpu_supports("avx2"); }
#endif
