// Production paths against their baselines, timed in the same stretch of
// time. Two benchmarks run one after the other on a shared machine meet
// different loads, and the ratio of their medians moves with whatever each
// met. Here short batches of a production path and its baseline take
// turns, the same number of steps each, timed by the thread's processor
// time; every pair of batches gives a ratio, and the figure is the median
// over the pairs, with their quartiles as its spread.
#pragma once

#include <functional>
#include <vector>

// Runs n steps of one side's work: n turns of its benchmark's loop body,
// each side going on from where its last batch ended.
using Batch = std::function<void(int n)>;

// A production path and its baseline, and the pairs timed so far.
struct Pairing {
  std::function<void()> Enter;  // puts back what both sides share, before each visit
  Batch Baseline, Production;
  int Steps = 0;  // in each batch; set by the warm-up of the first visit
  std::vector<double> Ratios, BaselineUs, ProductionUs;
};

struct PairedRatio {
  double Ratio;                     // baseline / production, the pairs' median
  double Low, High;                 // the pairs' ratios' first and third quartiles
  double BaselineUs, ProductionUs;  // a step of each side, the pairs' median
  int Pairs;                        // the pairs timed
  int Steps;                        // steps in each batch
};

// Times every pairing, each after a warm-up that also sizes its batches,
// and returns their figures in the same order.
std::vector<PairedRatio> TimeInTurns(std::vector<Pairing>& pairings);
