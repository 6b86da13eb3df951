// The independent-set estimator and the shuffled vertex order it walks.
//
// The walk itself lives in core/estimation.h, written once over the kind of
// arithmetic; the module estimates in plain doubles.  Here are the order's
// own operations and the estimator's entry point.
#include "velquist.h"

#include "core/estimation.h"

#include <cstring>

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
    walking::shuffle<true>(order, inverse, size);
    if (size != 0) std::memset(skip, 0, size);
    cursor = 0;
}

unsigned int Permutation::next() {
    if (cursor >= size) {
        cursor = 0;
        return size;
    }
    unsigned int item = order[cursor];
    cursor = walking::first_unskipped(skip, cursor + 1, size);
    return item;
}

double* hypergraph::countindep(unsigned int samples) {
    return countindep(samples, nullptr, nullptr);
}

double* hypergraph::countindep(unsigned int samples, progress_hook hook, void* context) {
    if (nedges == 0) return nullptr;
    return estimate_all(*this, nedges, samples, plan(), hook, context);
}
