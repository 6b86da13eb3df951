/* Exact number of independent sets of a graph of at most 128 vertices:
   branching on a vertex of highest degree (out, or in with its neighbours
   out), splitting into connected components, memoised on the vertex set. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <math.h>
typedef struct { uint64_t w[2]; } set;
static int N;
static set adj[128];
static inline int has(set s, int v) { return (s.w[v >> 6] >> (v & 63)) & 1; }
static inline set minus(set a, set b) { set r = {{a.w[0] & ~b.w[0], a.w[1] & ~b.w[1]}}; return r; }
static inline set inter(set a, set b) { set r = {{a.w[0] & b.w[0], a.w[1] & b.w[1]}}; return r; }
static inline int empty(set a) { return !(a.w[0] | a.w[1]); }
static inline int count_bits(set a) { return __builtin_popcountll(a.w[0]) + __builtin_popcountll(a.w[1]); }
static inline int first(set a) { return a.w[0] ? __builtin_ctzll(a.w[0]) : 64 + __builtin_ctzll(a.w[1]); }
/* hash table of sets -> long double counts */
#define TABLE (1u << 22)
static set *keys; static long double *vals; static unsigned char *used; static unsigned filled;
static unsigned hash(set s) { uint64_t h = s.w[0] * 0x9E3779B97F4A7C15ull ^ (s.w[1] + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full; return (unsigned)(h >> 40) & (TABLE - 1); }
static long double solve(set s);
static set component(set s) {
    set comp = {{0, 0}}, frontier = {{0, 0}};
    int v = first(s);
    frontier.w[v >> 6] |= 1ull << (v & 63);
    while (!empty(frontier)) {
        int u = first(frontier);
        frontier.w[u >> 6] &= ~(1ull << (u & 63));
        comp.w[u >> 6] |= 1ull << (u & 63);
        set nb = minus(inter(adj[u], s), comp);
        frontier.w[0] |= nb.w[0]; frontier.w[1] |= nb.w[1];
    }
    return comp;
}
static long double solve_connected(set s) {
    if (empty(s)) return 1;
    unsigned h = hash(s);
    for (unsigned i = h;; i = (i + 1) & (TABLE - 1)) {
        if (!used[i]) break;
        if (keys[i].w[0] == s.w[0] && keys[i].w[1] == s.w[1]) return vals[i];
    }
    int best = -1, degree = -1;
    for (int v = 0; v < N; ++v) if (has(s, v)) { int d = count_bits(inter(adj[v], s)); if (d > degree) { degree = d; best = v; } }
    long double r;
    if (degree == 0) r = powl(2, count_bits(s));
    else {
        set out = s; out.w[best >> 6] &= ~(1ull << (best & 63));
        set in = minus(out, adj[best]);
        r = solve(out) + solve(in);
    }
    if (filled < TABLE / 2) {
        unsigned i = h; while (used[i]) i = (i + 1) & (TABLE - 1);
        used[i] = 1; keys[i] = s; vals[i] = r; ++filled;
    }
    return r;
}
static long double solve(set s) {
    long double r = 1;
    while (!empty(s)) { set c = component(s); r *= solve_connected(c); s = minus(s, c); }
    return r;
}
/* The .C entry: n vertices, m edges as pairs of vertices from 0, and the natural logarithm of the count. */
void trust_exact_graph_log(int *n, int *edges, int *m, double *out) {
    N = *n;
    memset(adj, 0, sizeof adj);
    for (int e = 0; e < *m; ++e) { int a = edges[2 * e], b = edges[2 * e + 1];
        adj[a].w[b >> 6] |= 1ull << (b & 63); adj[b].w[a >> 6] |= 1ull << (a & 63); }
    filled = 0;
    keys = calloc(TABLE, sizeof(set)); vals = calloc(TABLE, sizeof(long double)); used = calloc(TABLE, 1);
    set all = {{0, 0}};
    for (int v = 0; v < N; ++v) all.w[v >> 6] |= 1ull << (v & 63);
    *out = (double)logl(solve(all));
    free(keys); free(vals); free(used);
}
