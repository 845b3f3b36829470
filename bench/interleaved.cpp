#include "interleaved.h"

#include <time.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A pair's two timed batches together. Long enough that reading the clock
// costs nothing beside them, short enough that the machine's load changes
// little between a pair's two halves.
constexpr double PairSeconds = 4e-3;
// Brings the processor's clock up and both sides' data into the caches
// before a pairing's first pair that counts.
constexpr auto WarmUp = std::chrono::milliseconds(250);
// A pairing's pairs are timed in short visits, all pairings in turn, visit
// after visit, so that each one's pairs come from the whole stretch of
// time the ratios take: a spell of other work on the machine, which lasts
// seconds, then falls on a few pairs of every pairing rather than on all
// of one's.
constexpr int Visits = 10;
constexpr auto VisitTime = std::chrono::milliseconds(120);
constexpr int LeastPairsAVisit = 5;

// The processor time this thread has had, in seconds. A batch is timed by
// it, not by the wall clock: on a machine with more work than processors
// the thread is put aside for a time slice now and then, which lands on
// the longer batch (mostly the baseline's) more often and would count
// waiting as work; with the machine so shared, the wall clock made the
// caster's baseline twice as slow and the ratio 6.8 instead of 3.3.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The time of a batch of steps, after as many steps untimed: the other
// side has just had the caches, and the steps after it pay for bringing
// back this side's own data, which a side run alone, as in use, never pays.
// At 1920 x 1080 the baseline's first step after the window's drawing,
// which leaves the border alone, costs up to a third more, and the next
// four or five steps less and less.
double Seconds(const Batch& batch, int steps) {
  batch(steps);
  const double start = ThreadSeconds();
  batch(steps);
  return ThreadSeconds() - start;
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

// The warm-up also sizes the batches: they double until a pair lasts half
// of PairSeconds, and the fastest pair of the warm-up, a step of each side,
// sets the size (a slow one met other work on the machine).
void WarmUpAndSize(Pairing& pairing) {
  int steps = 1;
  double fastest = 0;  // seconds, a step of each side
  const auto warmed = Clock::now() + WarmUp;
  while (Clock::now() < warmed) {
    const double seconds = Seconds(pairing.Baseline, steps) + Seconds(pairing.Production, steps);
    if (fastest == 0 || seconds / steps < fastest) fastest = seconds / steps;
    if (seconds < PairSeconds / 2) steps *= 2;
  }
  pairing.Steps = std::max(1, static_cast<int>(std::lround(PairSeconds / fastest)));
}

void Visit(Pairing& pairing) {
  pairing.Enter();
  if (pairing.Steps == 0) WarmUpAndSize(pairing);
  const int steps = pairing.Steps;
  const auto end = Clock::now() + VisitTime;
  for (int pair = 0; pair < LeastPairsAVisit || Clock::now() < end; ++pair) {
    // The side that goes first changes every pair, so that a load rising
    // or falling during a pair weighs on each side as often.
    double b = 0, p = 0;
    if (pairing.Ratios.size() % 2 == 0) {
      b = Seconds(pairing.Baseline, steps);
      p = Seconds(pairing.Production, steps);
    } else {
      p = Seconds(pairing.Production, steps);
      b = Seconds(pairing.Baseline, steps);
    }
    pairing.Ratios.push_back(b / p);
    pairing.BaselineUs.push_back(b * 1e6 / steps);
    pairing.ProductionUs.push_back(p * 1e6 / steps);
  }
}

PairedRatio Figures(const Pairing& pairing) {
  std::vector<double> ratios = pairing.Ratios;
  std::sort(ratios.begin(), ratios.end());
  PairedRatio r{};
  r.Ratio = Quantile(ratios, 0.5);
  r.Low = Quantile(ratios, 0.25);
  r.High = Quantile(ratios, 0.75);
  r.BaselineUs = Median(pairing.BaselineUs);
  r.ProductionUs = Median(pairing.ProductionUs);
  r.Pairs = static_cast<int>(ratios.size());
  r.Steps = pairing.Steps;
  return r;
}

}  // namespace

std::vector<PairedRatio> TimeInTurns(std::vector<Pairing>& pairings) {
  for (int visit = 0; visit < Visits; ++visit)
    for (Pairing& pairing : pairings) Visit(pairing);
  std::vector<PairedRatio> figures;
  for (const Pairing& pairing : pairings) figures.push_back(Figures(pairing));
  return figures;
}
