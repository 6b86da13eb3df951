// The independent-set estimator and the shuffled vertex order it walks.
//
// A walk takes the vertices in a random order, adding each to the set unless
// that would complete an edge of the current prefix; vertices that would are
// struck out as soon as they are forced.  Every set met on the way is credited
// with the product of the choices it had (divided by the step number), which
// makes each walk an unbiased estimate.  A set stays independent in later
// prefixes until its first violated edge, so one walk also credits later
// levels, scaled by the carry factors 1 - 2^-|e| of the edges in between.
//
// Every double operation below is written out in the order that fixes the
// result bit for bit; the module is compiled without floating-point
// contraction so that no multiply is fused into an add.
#include "velquist.h"

#include <cmath>
#include <memory>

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
    for (unsigned int i = 0; i + 1 < size; ++i) {
        double u = unif_rand();
        unsigned int k = static_cast<unsigned int>(static_cast<double>(size - i) * u);
        unsigned int item = order[i];
        order[i] = order[i + k];
        order[i + k] = item;
    }
    for (unsigned int p = 0; p < size; ++p) {
        inverse[order[p]] = p;
        skip[p] = 0;
    }
    cursor = 0;
}

unsigned int Permutation::next() {
    if (cursor >= size) {
        cursor = 0;
        return size;
    }
    unsigned int item = order[cursor];
    ++cursor;
    while (cursor < size && skip[cursor] != 0) ++cursor;
    return item;
}

namespace {

// How much work (vertices touched plus levels credited) passes between two
// calls of the progress hook: small enough for a prompt reaction, large enough
// for the hook's cost to vanish.
const unsigned long long hook_interval = 1ull << 20;

// One estimation: the working arrays and the walk's state, kept together so
// the steps of a walk can be written as small functions.
class estimation {
public:
    estimation(hypergraph& h, progress_hook hook, void* context)
        : h(h), m(h.nedges), n(h.nvertices), hook(hook), context(context),
          estimate(new double[m]), weight(new double[m]), factor(new double[m]),
          order(n) {}

    double* run(unsigned int samples);

private:
    hypergraph& h;
    unsigned int const m;
    unsigned int const n;
    progress_hook const hook;
    void* const context;
    std::unique_ptr<double[]> estimate;
    std::unique_ptr<double[]> weight;
    std::unique_ptr<double[]> factor;
    Permutation order;

    unsigned int remaining = 0;
    unsigned long long work = 0;

    void sample(unsigned int level);
    void exclude(unsigned int vertex);
    void credit(double w, unsigned int first, unsigned int last);
    void tick(unsigned long long amount);
};

void estimation::tick(unsigned long long amount) {
    work += amount;
    if (work >= hook_interval) {
        work = 0;
        if (hook != nullptr) hook(context);
    }
}

// Adds w times the carried factors to levels first..last: level k receives
// w * (factor[first+1] * ... * factor[k]), the product built from the left.
void estimation::credit(double w, unsigned int first, unsigned int last) {
    double g = 1.0;
    for (unsigned int k = first; k <= last; ++k) {
        double share = w * g;
        estimate[k] = estimate[k] + share;
        if (k < last) g = g * factor[k + 1];
    }
}

// Strikes y out of the current walk: it can no longer join the set, and no
// edge through it can be completed any more.
void estimation::exclude(unsigned int y) {
    h.decided[y] = 1;
    order.skip[order.inverse[y]] = 1;
    while (order.cursor < order.size && order.skip[order.cursor] != 0) ++order.cursor;
    list const& incident = h.vertexedges[y];
    for (unsigned int i = 0; i < incident.size; ++i) h.pending[incident.elements[i]] = 0;
    --remaining;
}

void estimation::sample(unsigned int level) {
    credit(1.0, level, m - 1);  // the empty set

    for (unsigned int v = 0; v < n; ++v) h.decided[v] = 0;
    for (unsigned int e = 0; e < m; ++e) h.pending[e] = h.edges[e].size;
    order.random();
    remaining = n;

    // A one-vertex edge of the prefix forbids its vertex outright.
    for (unsigned int k = 0; k <= level; ++k)
        if (h.pending[k] == 1) exclude(h.edges[k].elements[0]);

    unsigned int violated = m;
    double w = 1.0;
    unsigned int step = 1;
    for (unsigned int t = order.next(); t < n; t = order.next()) {
        double choices = static_cast<double>(remaining) / static_cast<double>(step);
        w = w * choices;
        h.decided[t] = 1;
        --remaining;
        list const& incident = h.vertexedges[t];
        for (unsigned int i = 0; i < incident.size; ++i) {
            unsigned int x = incident.elements[i];
            if (h.pending[x] == 0) continue;
            unsigned int left = --h.pending[x];
            if (left == 1 && x <= level) {
                // Only one vertex of edge x is missing: it may not join.  (An
                // edge naming a vertex twice can have none left; the bound
                // keeps such input from reading past the edge.)
                list const& edge = h.edges[x];
                unsigned int j = 0;
                while (j < edge.size && h.decided[edge.elements[j]] != 0) ++j;
                if (j < edge.size) exclude(edge.elements[j]);
            } else if (left == 0 && x < violated) {
                violated = x;
            }
        }
        // With distinct vertices per edge the first violated edge always lies
        // above the level; the test keeps an edge that names a vertex twice
        // from crediting past the end of the estimates.
        if (violated > level) credit(w, level, violated - 1);
        ++step;
        tick(incident.size + (violated - level));
    }
    tick(n + m);
}

double* estimation::run(unsigned int samples) {
    for (unsigned int e = 0; e < m; ++e) estimate[e] = 0.0;
    for (unsigned int e = 1; e < m; ++e) {
        unsigned int z = h.edges[e].size;
        // 2^-z is exact down to the smallest subnormal and 0 from z = 1075 on.
        double power = z >= 1075u ? 0.0 : std::ldexp(1.0, -static_cast<int>(z));
        factor[e] = 1.0 - power;
    }
    weight[0] = 0.0;

    double const budget = static_cast<double>(samples);
    for (unsigned int j = 0; j < m; ++j) {
        double c = 0.0;
        if (j > 0) {
            c = factor[j] * weight[j - 1];
            weight[j] = c;
        } else {
            c = weight[0];
        }
        while (budget > c) {
            sample(j);
            c = c + 1.0;
            weight[j] = c;
        }
        estimate[j] = estimate[j] / c;
    }
    return estimate.release();
}

}  // namespace

double* hypergraph::countindep(unsigned int samples) {
    return countindep(samples, nullptr, nullptr);
}

double* hypergraph::countindep(unsigned int samples, progress_hook hook, void* context) {
    if (nedges == 0) return nullptr;
    estimation job(*this, hook, context);
    return job.run(samples);
}
