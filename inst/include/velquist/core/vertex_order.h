// The shuffled vertex order that every walk takes its vertices from: one
// shuffle and one step, shared by the module's Permutation and by the walk.
//
// The order is reshuffled in place with forward Fisher-Yates, one uniform per
// position but the last, and read from a cursor that passes over positions
// whose skip mark is set, so that a vertex can be struck out of the order in
// constant time.
#ifndef VELQUIST_CORE_VERTEX_ORDER_H
#define VELQUIST_CORE_VERTEX_ORDER_H

#include <R_ext/Random.h>  // unif_rand

#include <cstring>

namespace walking {

// Forward Fisher-Yates over the positions from `from` to `to` - 1 of the
// first `size` items of `order`, one draw each.  Position i holds its final
// item as soon as its swap is done, so the inverse, when wanted, is written
// in the same pass instead of a second sweep over the order.
template <bool with_inverse>
inline void shuffle_positions(unsigned int* order, unsigned int* inverse, unsigned int size,
                              unsigned int from, unsigned int to) {
    for (unsigned int i = from; i < to; ++i) {
        double u = unif_rand();
        unsigned int k = static_cast<unsigned int>(static_cast<double>(size - i) * u);
        unsigned int item = order[i + k];
        order[i + k] = order[i];
        order[i] = item;
        if (with_inverse) inverse[item] = i;
    }
}

// Reshuffles the first `size` items of `order` in place, size - 1 draws,
// without the inverse: for the walk on bit masks, which never reads it.
inline void shuffle(unsigned int* order, unsigned int size) {
    if (size != 0) shuffle_positions<false>(order, nullptr, size, 0, size - 1);
}

// Reshuffles the order with its inverse and clears the skip marks: the same
// draws and swaps as shuffle(), in pieces of a million positions, calling
// `done(count)` after each piece so that a caller can keep count of its work
// and a huge order does not keep it waiting.
template <class Progress>
inline void reshuffle(unsigned int* order, unsigned int* inverse, unsigned char* skip,
                      unsigned int size, Progress done) {
    if (size == 0) return;
    unsigned int const piece = 1u << 20;
    unsigned int const last = size - 1;
    for (unsigned int from = 0; from < last; from += piece) {
        unsigned int const to = last - from > piece ? from + piece : last;
        shuffle_positions<true>(order, inverse, size, from, to);
        done(to - from);
    }
    inverse[order[last]] = last;
    std::memset(skip, 0, size);
}

// The first position from `from` on whose skip mark is 0, or `size`.  Runs
// of marks are read eight at a time: the lowest zero byte of a word is found
// with the classic carry trick, so the usual short run costs no loop.
inline unsigned int first_unskipped(unsigned char const* skip, unsigned int from,
                                    unsigned int size) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    unsigned long long const ones = 0x0101010101010101ull;
    unsigned long long const highs = 0x8080808080808080ull;
    while (from + 8 <= size) {
        unsigned long long word;
        std::memcpy(&word, skip + from, sizeof word);
        unsigned long long zero = (word - ones) & ~word & highs;
        if (zero != 0) return from + static_cast<unsigned int>(__builtin_ctzll(zero) >> 3);
        from += 8;
    }
#endif
    while (from < size && skip[from] != 0) ++from;
    return from;
}

// One step along the order: the item at the cursor, the cursor moved on to
// the next position not passed over; or `size`, rewinding the cursor, once
// the order is used up.
inline unsigned int step(unsigned int const* items, unsigned char const* skip,
                         unsigned int& cursor, unsigned int size) {
    if (cursor >= size) {
        cursor = 0;
        return size;
    }
    unsigned int const item = items[cursor];
    cursor = first_unskipped(skip, cursor + 1, size);
    return item;
}

}  // namespace walking

#endif
