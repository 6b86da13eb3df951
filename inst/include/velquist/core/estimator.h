// The estimator's entry points: every prefix at once, in either arithmetic,
// and one chosen prefix alone, with a record of its walks when wanted.
//
// The estimation in plain doubles is compiled once, in the module's
// estimator.cpp; every other source that includes this header uses that
// copy (the second library links the module's object), so the walk the
// package runs exists once in each library.
#ifndef VELQUIST_CORE_ESTIMATOR_H
#define VELQUIST_CORE_ESTIMATOR_H

#include "../velquist.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "estimation.h"
#include "walk.h"
#include "walk_record.h"

extern template class walking::estimation<plain_arithmetic>;

// The estimates of every prefix of the first `m` edges of `h` from a budget
// of `samples` walks per level, in plain doubles: a new array of m doubles,
// owned by the caller.
// With `watch`, it is told after every level how many are done (with
// `watched` as its first argument).
inline double* estimate_all(hypergraph& h, unsigned int m, unsigned int samples,
                            plan const& how = plan(), progress_hook hook = nullptr,
                            void* context = nullptr, walking::level_watch watch = nullptr,
                            void* watched = nullptr) {
    walking::estimation<plain_arithmetic> job(h, m, how, hook, context);
    job.watch_levels(watch, watched);
    job.run(samples, 0);
    return job.release();
}

// The same with the extended arithmetic: estimate k is value[k] *
// 2^exponent[k], both arrays of m entries provided by the caller.
inline void estimate_all_extended(hypergraph& h, unsigned int m, unsigned int samples,
                                  double* value, std::int64_t* exponent, plan const& how = plan(),
                                  progress_hook hook = nullptr, void* context = nullptr,
                                  walking::level_watch watch = nullptr, void* watched = nullptr) {
    walking::estimation<extended_arithmetic> job(h, m, how, hook, context);
    job.watch_levels(watch, watched);
    job.run(samples, 0);
    std::unique_ptr<double[]> values(job.release());
    std::memcpy(value, values.get(), sizeof(double) * m);
    std::memcpy(exponent, job.exponents(), sizeof(std::int64_t) * m);
}

// The estimate of the prefix of the first k edges alone (1 <= k <= nedges),
// from `samples` walks of its own level: the walks that estimate_all draws at
// that level, credited to that prefix only.  Returns value * 2^exponent, the
// exponent 0 with plain doubles.
// With `record`, the weight of every walk goes there too.
template <class arithmetic>
double estimate_prefix(hypergraph& h, unsigned int k, unsigned int samples, std::int64_t& exponent,
                       plan const& how = plan(), progress_hook hook = nullptr,
                       void* context = nullptr, walking::walk_record* record = nullptr) {
    walking::estimation<arithmetic> job(h, k, how, hook, context);
    job.record_walks(record);
    job.run(samples, k - 1);
    exponent = arithmetic::extended ? job.exponents()[k - 1] : 0;
    std::unique_ptr<double[]> values(job.release());
    return values[k - 1];
}

#endif
