// The sine and cosine the engine computes with, the same on every build.
//
// The maths libraries' sin and cos differ in the last bits from one
// platform to the next (glibc's and mingw's give other results for about
// one input in a hundred), and a last bit moves a truncated coordinate.
// These are computed in plain IEEE double arithmetic, which every x86-64
// build does alike: the argument reduced by pi/2 in four parts and the
// Taylor series summed in double-double (about 106 bits), so that the one
// rounding to double at the end gives the nearest double to the true
// value. glibc's sin and cos are not always the nearest (they miss by one
// ulp on 559 of the 393584 arguments the engine can give them), but what
// the engine makes of a sine, a whole number truncated from it, is the
// same with these as with glibc's for every one of those arguments
// (tests/exact_sine_test.cpp holds them to it), so that a run is the
// same as it always was.
#pragma once

// For |x| up to 2^20 (the engine's arguments stay below 2^11); beyond it
// the reduction's quotient no longer fits the four parts of pi/2 exactly.
double ExactSine(double x);
double ExactCosine(double x);
