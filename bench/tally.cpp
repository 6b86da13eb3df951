// A benchmark-only build of the estimator that counts its credits (additions
// into the estimate array). bench/tally.R compiles it together with the
// package's other sources into a separate shared library; the package itself
// is never built from this file.
static double velquist_credits = 0;
#define VELQUIST_TALLY_CREDITS(count) (velquist_credits += (count))
#include "../src/estimator.cpp"

extern "C" void velquist_credit_tally(double* out) {
    *out = velquist_credits;
    velquist_credits = 0;
}
