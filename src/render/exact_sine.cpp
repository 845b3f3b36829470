#include "render/exact_sine.h"

#include <cmath>
#include <cstdint>

namespace {

// A double-double: the value hi + lo, |lo| at most half an ulp of hi.
struct Double2 {
  double Hi, Lo;
};

// a + b exactly, as a rounded sum and its error (Knuth's two-sum).
Double2 TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  const double err = (a - (s - bb)) + (b - bb);
  return {s, err};
}

// Splits a into two halves of 26 bits each, whose products are exact
// (Dekker); the arguments here are far below the split's overflow.
Double2 Split(double a) {
  constexpr double Splitter = 134217729.0;  // 2^27 + 1
  const double t = Splitter * a;
  const double hi = t - (t - a);
  return {hi, a - hi};
}

// a * b exactly, as a rounded product and its error (Dekker's two-product;
// no fused multiply-add, which -ffp-contract=off keeps out).
Double2 TwoProduct(double a, double b) {
  const double p = a * b;
  const Double2 x = Split(a), y = Split(b);
  const double err = ((x.Hi * y.Hi - p) + x.Hi * y.Lo + x.Lo * y.Hi) + x.Lo * y.Lo;
  return {p, err};
}

Double2 Normalised(double hi, double lo) {
  const double s = hi + lo;
  return {s, lo - (s - hi)};
}

Double2 Add(Double2 a, Double2 b) {
  const Double2 s = TwoSum(a.Hi, b.Hi);
  const Double2 t = TwoSum(a.Lo, b.Lo);
  const Double2 u = Normalised(s.Hi, s.Lo + t.Hi);
  return Normalised(u.Hi, u.Lo + t.Lo);
}

Double2 Multiply(Double2 a, Double2 b) {
  const Double2 p = TwoProduct(a.Hi, b.Hi);
  return Normalised(p.Hi, p.Lo + (a.Hi * b.Lo + a.Lo * b.Hi));
}

// a / d for a whole number d (exact as a double): two steps of the long
// division, each quotient digit's product taken exactly.
Double2 Divide(Double2 a, double d) {
  const double q1 = a.Hi / d;
  const Double2 p1 = TwoProduct(q1, d);
  const Double2 r = Add(a, Double2{-p1.Hi, -p1.Lo});
  const double q2 = r.Hi / d;
  return Normalised(q1, q2);
}

// pi/2 in four doubles, each the nearest to what the ones before leave:
// together within 3e-66 of it.
constexpr double HalfPi[4] = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54, -0x1.f1976b7ed8fbcp-110,
                              0x1.4cf98e804177dp-164};

// x - k pi/2 for the whole number k nearest x / (pi/2), and k's quadrant
// (k mod 4). k is below 2^21, so each k * part is exact as a double-double
// and the sum loses only its last rounding.
Double2 Reduced(double x, int& quadrant) {
  const double k = std::nearbyint(x * (1.0 / HalfPi[0]));
  Double2 r{x, 0.0};
  for (const double part : HalfPi) {
    const Double2 p = TwoProduct(k, part);
    r = Add(r, Double2{-p.Hi, -p.Lo});
  }
  quadrant = static_cast<int>(static_cast<int64_t>(k) & 3);
  return r;
}

// The Taylor series of sin (odd) or cos (even) at r, |r| <= pi/4 (a bit
// more, from the rounding of k): terms are added until they no longer
// reach the sum's last bit of the double-double.
Double2 Series(Double2 r, bool odd) {
  const Double2 r2 = Multiply(r, r);
  Double2 term = odd ? r : Double2{1.0, 0.0};
  Double2 sum = term;
  for (int n = odd ? 1 : 0; n < 60; n += 2) {
    term = Divide(Multiply(term, r2), static_cast<double>((n + 1) * (n + 2)));
    term = {-term.Hi, -term.Lo};
    sum = Add(sum, term);
    if (std::fabs(term.Hi) < std::fabs(sum.Hi) * 0x1p-110) break;
  }
  return sum;
}

// sin(x) for shift 0, cos(x) = sin(x + pi/2) for shift 1.
double Sine(double x, int shift) {
  int quadrant = 0;
  const Double2 r = Reduced(x, quadrant);
  quadrant = (quadrant + shift) & 3;
  const Double2 v = Series(r, quadrant % 2 == 0);
  const double value = v.Hi + v.Lo;
  return quadrant >= 2 ? -value : value;
}

}  // namespace

double ExactSine(double x) { return Sine(x, 0); }

double ExactCosine(double x) { return Sine(x, 1); }
