// A production path against its baseline, timed in the same stretch of
// time. Two benchmarks run one after the other on a shared machine meet
// different loads and clock speeds, and the ratio of their medians moves
// with whatever each met. Here short batches of the two take turns, the
// same number of steps each; every pair of batches gives a ratio, and the
// figure is the median over the pairs, with their quartiles as its spread.
#pragma once

#include <functional>

// Runs n steps of one side's work: n turns of its benchmark's loop body,
// each side going on from where its last batch ended.
using Batch = std::function<void(int n)>;

struct PairedRatio {
  double Ratio;                     // baseline / production, the pairs' median
  double Low, High;                 // the pairs' ratios' first and third quartiles
  double BaselineUs, ProductionUs;  // a step of each side, the pairs' median
  int Pairs;                        // the pairs timed
  int Steps;                        // steps in each batch
};

// Warms both sides up, sizes the batches, then times pairs of batches for
// a fixed while. Returns the figures over the pairs.
PairedRatio Interleave(const Batch& baseline, const Batch& production);
