/*
 * Expands a macro once for each parenthesised entry of a list, so a list written once can yield
 * several declarations. CORVANE_PP_COUNT finds how many entries there are, CORVANE_PP_CAT pastes
 * that number onto FE_ or FEC_ to pick the matching step, and each step applies the macro to its
 * first entry and hands the rest to the step one lower until FE_1 or FEC_1 ends it. Lists of 1 to
 * 24 entries have a step.
 */
#pragma once

// Preprocessor iteration over a list of parenthesised entries, for declaring a record's fields once.
// CORVANE_PP_FOR_EACH(m, (a, b), (c, d)) expands to m(a, b) m(c, d); the _COMMA form separates with commas.

#define CORVANE_PP_EXPAND(x) x
// The entry already carries its parentheses: APPLY(m, (a, b)) gives m (a, b), which the rescan
// then expands as a call of m.
#define CORVANE_PP_APPLY(m, args) m args

// The one-entry steps end the recursion; no separator follows the last entry.
#define CORVANE_PP_FE_1(m, x) CORVANE_PP_APPLY(m, x)
#define CORVANE_PP_FEC_1(m, x) CORVANE_PP_APPLY(m, x)
// Commas inside an entry's parentheses never split it, so __VA_ARGS__ passed on holds exactly the
// remaining entries; CORVANE_PP_EXPAND gives the inner call's result one more scan before it joins
// the output.
#define CORVANE_PP_FE_2(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_1(m, __VA_ARGS__))
// The comma forms differ only in the comma after each application, so the results can form a
// parameter list or initialiser: FEC_2(m, (a), (b)) gives m (a), m (b).
#define CORVANE_PP_FEC_2(m, x, ...)                                                                          \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_1(m, __VA_ARGS__))
// Every depth needs its own name, because the preprocessor does not expand a macro again inside
// its own expansion, so one self-calling step could not recurse.
#define CORVANE_PP_FE_3(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_2(m, __VA_ARGS__))
#define CORVANE_PP_FEC_3(m, x, ...)                                                                          \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_2(m, __VA_ARGS__))
#define CORVANE_PP_FE_4(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_3(m, __VA_ARGS__))
#define CORVANE_PP_FEC_4(m, x, ...)                                                                          \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_3(m, __VA_ARGS__))
#define CORVANE_PP_FE_5(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_4(m, __VA_ARGS__))
#define CORVANE_PP_FEC_5(m, x, ...)                                                                          \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_4(m, __VA_ARGS__))
#define CORVANE_PP_FE_6(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_5(m, __VA_ARGS__))
#define CORVANE_PP_FEC_6(m, x, ...)                                                                          \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_5(m, __VA_ARGS__))
#define CORVANE_PP_FE_7(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_6(m, __VA_ARGS__))
#define CORVANE_PP_FEC_7(m, x, ...)                                                                          \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_6(m, __VA_ARGS__))
#define CORVANE_PP_FE_8(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_7(m, __VA_ARGS__))
#define CORVANE_PP_FEC_8(m, x, ...)                                                                          \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_7(m, __VA_ARGS__))
#define CORVANE_PP_FE_9(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_8(m, __VA_ARGS__))
#define CORVANE_PP_FEC_9(m, x, ...)                                                                          \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_8(m, __VA_ARGS__))
#define CORVANE_PP_FE_10(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_9(m, __VA_ARGS__))
#define CORVANE_PP_FEC_10(m, x, ...)                                                                         \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_9(m, __VA_ARGS__))
#define CORVANE_PP_FE_11(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_10(m, __VA_ARGS__))
#define CORVANE_PP_FEC_11(m, x, ...)                                                                         \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_10(m, __VA_ARGS__))
#define CORVANE_PP_FE_12(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_11(m, __VA_ARGS__))
#define CORVANE_PP_FEC_12(m, x, ...)                                                                         \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_11(m, __VA_ARGS__))
#define CORVANE_PP_FE_13(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_12(m, __VA_ARGS__))
#define CORVANE_PP_FEC_13(m, x, ...)                                                                         \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_12(m, __VA_ARGS__))
#define CORVANE_PP_FE_14(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_13(m, __VA_ARGS__))
#define CORVANE_PP_FEC_14(m, x, ...)                                                                         \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_13(m, __VA_ARGS__))
#define CORVANE_PP_FE_15(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_14(m, __VA_ARGS__))
#define CORVANE_PP_FEC_15(m, x, ...)                                                                         \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_14(m, __VA_ARGS__))
#define CORVANE_PP_FE_16(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_15(m, __VA_ARGS__))
#define CORVANE_PP_FEC_16(m, x, ...)                                                                         \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_15(m, __VA_ARGS__))
#define CORVANE_PP_FE_17(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_16(m, __VA_ARGS__))
#define CORVANE_PP_FEC_17(m, x, ...)                                                                         \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_16(m, __VA_ARGS__))
#define CORVANE_PP_FE_18(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_17(m, __VA_ARGS__))
#define CORVANE_PP_FEC_18(m, x, ...)                                                                         \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_17(m, __VA_ARGS__))
#define CORVANE_PP_FE_19(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_18(m, __VA_ARGS__))
#define CORVANE_PP_FEC_19(m, x, ...)                                                                         \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_18(m, __VA_ARGS__))
#define CORVANE_PP_FE_20(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_19(m, __VA_ARGS__))
#define CORVANE_PP_FEC_20(m, x, ...)                                                                         \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_19(m, __VA_ARGS__))
#define CORVANE_PP_FE_21(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_20(m, __VA_ARGS__))
#define CORVANE_PP_FEC_21(m, x, ...)                                                                         \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_20(m, __VA_ARGS__))
#define CORVANE_PP_FE_22(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_21(m, __VA_ARGS__))
#define CORVANE_PP_FEC_22(m, x, ...)                                                                         \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_21(m, __VA_ARGS__))
#define CORVANE_PP_FE_23(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_22(m, __VA_ARGS__))
#define CORVANE_PP_FEC_23(m, x, ...)                                                                         \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_22(m, __VA_ARGS__))
// FE_24 and FEC_24 are the deepest steps, matching the 24 slots of CORVANE_PP_COUNT_IMPL; a longer
// list needs a new step pair and a new slot together.
#define CORVANE_PP_FE_24(m, x, ...) CORVANE_PP_APPLY(m, x) CORVANE_PP_EXPAND(CORVANE_PP_FE_23(m, __VA_ARGS__))
#define CORVANE_PP_FEC_24(m, x, ...)                                                                         \
    CORVANE_PP_APPLY(m, x), CORVANE_PP_EXPAND(CORVANE_PP_FEC_23(m, __VA_ARGS__))
// Fills 24 slots and yields whatever argument lands in the 25th position, N.
#define CORVANE_PP_COUNT_IMPL(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17,    \
                              _18, _19, _20, _21, _22, _23, _24, N, ...)                                     \
    N
// The descending numbers shift right by one per entry. With three entries, they fill _1 to _3, the
// numbers 24 down to 4 fill _4 to _24, and 3 lands in N. An empty list still leaves 1 in N, so it
// counts as one empty entry.
#define CORVANE_PP_COUNT(...)                                                                                \
    CORVANE_PP_EXPAND(CORVANE_PP_COUNT_IMPL(__VA_ARGS__, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, \
                                            11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1))
// CAT goes through CAT_IMPL so its arguments expand first; pasting directly would join FE_ to the
// token CORVANE_PP_COUNT rather than to the number it expands to.
#define CORVANE_PP_CAT_IMPL(a, b) a##b
#define CORVANE_PP_CAT(a, b) CORVANE_PP_CAT_IMPL(a, b)
// The count picks the step: two entries paste to CORVANE_PP_FE_2, which is then called with the
// macro and all the entries.
#define CORVANE_PP_FOR_EACH(m, ...)                                                                          \
    CORVANE_PP_EXPAND(CORVANE_PP_CAT(CORVANE_PP_FE_, CORVANE_PP_COUNT(__VA_ARGS__))(m, __VA_ARGS__))
// The same selection as CORVANE_PP_FOR_EACH, over the FEC_ steps.
#define CORVANE_PP_FOR_EACH_COMMA(m, ...)                                                                    \
    CORVANE_PP_EXPAND(CORVANE_PP_CAT(CORVANE_PP_FEC_, CORVANE_PP_COUNT(__VA_ARGS__))(m, __VA_ARGS__))
