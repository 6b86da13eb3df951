// Part of the module's fixed interface: names, layout and results must not change; see src/README.md.
//
// The independent-set estimator and the shuffled vertex order it walks.
//
// The walk itself lives in core/ (core/estimator.h), written once over the
// kind of arithmetic; the module estimates in plain doubles, and this file
// compiles that estimation for both libraries.  Here are the order's own
// operations and the estimator's entry point.
#include "velquist.h"

#include "core/estimator.h"
#include "core/vertex_order.h"

Permutation::Permutation(unsigned int n)
    : size(n), order(nullptr), inverse(nullptr), cursor(0), skip(nullptr) {
    try {
        order = new unsigned int[n];
        inverse = new unsigned int[n];
        skip = new unsigned char[n];
    } catch (...) {
        delete[] order;
        delete[] inverse;
        throw;
    }
    for (unsigned int i = 0; i < n; ++i) {
        order[i] = i;
        inverse[i] = i;
        skip[i] = 0;
    }
}

Permutation::~Permutation() {
    delete[] order;
    delete[] inverse;
    delete[] skip;
}

void Permutation::random() {
    walking::reshuffle(order, inverse, skip, size, [](unsigned int) {});
    cursor = 0;
}

unsigned int Permutation::next() { return walking::step(order, skip, cursor, size); }

// The one copy of the estimation in plain doubles (see core/estimator.h).
template class walking::estimation<plain_arithmetic>;

double* hypergraph::countindep(unsigned int samples) {
    return countindep(samples, nullptr, nullptr);
}

double* hypergraph::countindep(unsigned int samples, progress_hook hook, void* context) {
    if (nedges == 0) return nullptr;
    return estimate_all(*this, nedges, samples, plan(), hook, context);
}
