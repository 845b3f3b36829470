// The landscape: rows 100..198 of every column, cast front to back.
#pragma once

// Draws the terrain seen from Camera.X, Camera.Y (their low bytes) along the
// rays of RayTable. Writes rows 100..198 of VgaScreen completely and nothing
// else; row 199 is never written. Uses the fastest of the casts below that
// the processor can run.
void CastVoxelColumns();

// The same picture, byte for byte, cast a pair of columns at a time in
// plain C++: runs everywhere.
void CastColumnPairs();

// The same picture cast 16 columns at a time with SSE4.1 vectors: on x86
// processors that have them, and in WebAssembly built with its SIMD (whose
// compiler carries the SSE4.1 operations over to it).
#if defined(__x86_64__) || defined(__i386__) || (defined(__wasm_simd128__) && defined(__SSE4_1__))
#define SCAPE_CASTER_HAS_COLUMN_GROUPS 1
bool ColumnGroupsAvailable();
void CastColumnGroups();  // only where ColumnGroupsAvailable()
#else
#define SCAPE_CASTER_HAS_COLUMN_GROUPS 0
#endif

// The same 16 columns at a time with AVX2, on x86 processors that have it.
#if defined(__x86_64__) || defined(__i386__)
#define SCAPE_CASTER_HAS_AVX2_GROUPS 1
bool Avx2ColumnGroupsAvailable();
void CastAvx2ColumnGroups();  // only where Avx2ColumnGroupsAvailable()
#else
#define SCAPE_CASTER_HAS_AVX2_GROUPS 0
#endif
