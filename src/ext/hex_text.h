// Exact counts written for R as hexadecimal strings "0x...": the room one
// takes, the digits, and the R allocation that stores them, made through the
// crossing so that an allocation failure never jumps over a C++ frame.
#ifndef VELQUIST_EXT_HEX_TEXT_H
#define VELQUIST_EXT_HEX_TEXT_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "../core/sweep.h"

namespace {

// The room for one count in hexadecimal, "0x" and the digits: a count of n
// vertices is at most 2^n.
std::size_t hex_room(int n) { return static_cast<std::size_t>(n) / 4 + 4; }

// Writes `number` (64-bit words, least significant first, the last nonzero
// unless it is the only one) as "0x" and hexadecimal digits; returns the
// characters written.
int hexadecimal(std::vector<sweep::word> const& number, char* out) {
    int length = 0;
    out[length++] = '0';
    out[length++] = 'x';
    char digits[17];
    for (std::size_t i = number.size(); i-- > 0;) {
        int const written = std::snprintf(digits, sizeof digits,
                                          i + 1 == number.size() ? "%llx" : "%016llx",
                                          static_cast<unsigned long long>(number[i]));
        std::memcpy(out + length, digits, static_cast<std::size_t>(written));
        length += written;
    }
    return length;
}

// Sets element `place` of the character vector `strings` to the `length`
// characters at `text`: an R allocation, made through the crossing.
struct text_entry {
    SEXP strings;
    int place;
    char const* text;
    int length;
};

SEXP set_text_service(void* data) {
    text_entry const* e = static_cast<text_entry const*>(data);
    SET_STRING_ELT(e->strings, e->place, Rf_mkCharLen(e->text, e->length));
    return R_NilValue;
}

}  // namespace

#endif
