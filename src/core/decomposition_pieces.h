// Exact counts over a tree decomposition for other engines' pieces: a
// hypergraph handed over as edge lists, counted exactly into a multi-word
// integer where its decomposition fits the work given, and declined
// otherwise, so that the engine that asked can split it further.
#ifndef VELQUIST_CORE_DECOMPOSITION_PIECES_H
#define VELQUIST_CORE_DECOMPOSITION_PIECES_H

#include <algorithm>
#include <vector>

#include "decomposition_count.h"
#include "elimination_order.h"
#include "memory_guard.h"

namespace decomposition {

// The exact number of independent sets of the hypergraph with vertices 0 ..
// n - 1 and `edges` (none empty, each sorted; vertices in no edge count a
// factor 2 each), within `max_work` units of work per component (the
// sweep's units; the choice of the order takes at most a quarter of it
// besides); false, and nothing counted, when it would not fit.  `work`: the
// most work of a component.  For other engines that hand over the pieces
// they are left with.
inline bool count_piece(unsigned int n, std::vector<std::vector<unsigned int>> const& edges, double max_work,
                        void (*poll)(void*), void* context, std::vector<word>& count, double& work) {
    elimination::plan const p =
        elimination::choose(n, edges, std::min(order_work, max_work / 4), poll, context);
    work = 0;
    count.assign(1, 0);
    if (!p.complete) return false;
    exact::tally const t =
        count_big(n, edges, p, memory_guard::memory_room(), max_work / 2.5e9, poll, context, count);
    work = t.work;
    if (!t.counted) {
        count.assign(1, 0);
        return false;
    }
    return true;
}

// As count_piece(), for the pieces a branching is left with, which it splits
// further where this declines: the order is chosen within a tenth of the
// usual work, and a piece whose decomposition is wider than `leaf_width` is
// declined before any table is built.  The order's work is charged either
// way, so that a branching that asks again and again stays within its budget.
unsigned int const leaf_width = 24;

inline bool count_leaf(unsigned int n, std::vector<std::vector<unsigned int>> const& edges, double max_work,
                       void (*poll)(void*), void* context, std::vector<word>& count, double& work) {
    double const choosing = std::min(order_work / 10, max_work / 16);
    elimination::plan const p = elimination::choose(n, edges, choosing, poll, context);
    count.assign(1, 0);
    work = choosing;
    if (!p.complete || p.width > leaf_width) return false;
    exact::tally const t =
        count_big(n, edges, p, memory_guard::memory_room(), (max_work - choosing) / 2.5e9, poll, context, count);
    work += t.work;
    if (!t.counted) {
        count.assign(1, 0);
        return false;
    }
    return true;
}

}  // namespace decomposition

#endif
