#include "interleaved.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A pair's two batches together. Long enough that reading the clock costs
// nothing beside them, short enough that the machine's load changes little
// between a pair's two halves.
constexpr double PairSeconds = 4e-3;
// Brings the processor's clock up and both sides' data into the caches
// before the first pair that counts.
constexpr auto WarmUp = std::chrono::milliseconds(250);
// Pairs are timed for this long, and at least LeastPairs of them.
constexpr auto Timing = std::chrono::milliseconds(750);
constexpr int LeastPairs = 51;

// The time of a batch of steps, after one step untimed: the other side has
// just had the caches, and the first step after it pays for bringing back
// this side's own data, which a side run alone, as in use, never pays (at
// 1920 x 1080 the baseline's first step after the window's drawing, which
// leaves the border alone, costs a quarter more).
double Seconds(const Batch& batch, int steps) {
  batch(1);
  const auto start = Clock::now();
  batch(steps);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The q-quantile of sorted values, between the two nearest ranks.
double Quantile(const std::vector<double>& sorted, double q) {
  const double rank = q * static_cast<double>(sorted.size() - 1);
  const size_t below = static_cast<size_t>(rank);
  if (below + 1 >= sorted.size()) return sorted.back();
  const double above = rank - static_cast<double>(below);
  return sorted[below] + (sorted[below + 1] - sorted[below]) * above;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return Quantile(values, 0.5);
}

}  // namespace

PairedRatio Interleave(const Batch& baseline, const Batch& production) {
  // The warm-up also sizes the batches: they double until a pair lasts
  // half of PairSeconds, and the fastest pair of the warm-up, a step of
  // each side, sets the size (a slow one met other work on the machine).
  int steps = 1;
  double fastest = 0;  // seconds, a step of each side
  const auto warmed = Clock::now() + WarmUp;
  while (Clock::now() < warmed) {
    const double seconds = Seconds(baseline, steps) + Seconds(production, steps);
    if (fastest == 0 || seconds / steps < fastest) fastest = seconds / steps;
    if (seconds < PairSeconds / 2) steps *= 2;
  }
  steps = std::max(1, static_cast<int>(std::lround(PairSeconds / fastest)));

  std::vector<double> ratios, baseline_us, production_us;
  const auto end = Clock::now() + Timing;
  for (int pair = 0; pair < LeastPairs || Clock::now() < end; ++pair) {
    // The side that goes first changes every pair, so that a load rising
    // or falling during a pair weighs on each side as often.
    double b = 0, p = 0;
    if (pair % 2 == 0) {
      b = Seconds(baseline, steps);
      p = Seconds(production, steps);
    } else {
      p = Seconds(production, steps);
      b = Seconds(baseline, steps);
    }
    ratios.push_back(b / p);
    baseline_us.push_back(b * 1e6 / steps);
    production_us.push_back(p * 1e6 / steps);
  }

  std::sort(ratios.begin(), ratios.end());
  PairedRatio r{};
  r.Ratio = Quantile(ratios, 0.5);
  r.Low = Quantile(ratios, 0.25);
  r.High = Quantile(ratios, 0.75);
  r.BaselineUs = Median(baseline_us);
  r.ProductionUs = Median(production_us);
  r.Pairs = static_cast<int>(ratios.size());
  r.Steps = steps;
  return r;
}
