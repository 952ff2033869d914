// The one line per goal that scripts/bench.sh collects from every benchmark:
// "ratio NAME VALUE goal OP LIMIT", where OP is >= or <=, and after it, where
// a figure beside the goal's is worth seeing, a note in parentheses. A ratio
// that could not be measured is printed as 0 for a >= goal and as inf for a
// <= goal, so it never counts as met; `zeroMeasured` lets a <= goal's 0 stand
// (nothing at all was sent), leaving negative values as unmeasured.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstring>

inline void printRatio(const char* name, double value, const char* op, double limit,
                       bool zeroMeasured = false, const char* note = nullptr) {
    bool measured = zeroMeasured ? value >= 0 : value > 0;
    if (!measured || !std::isfinite(value)) value = strcmp(op, "<=") == 0 ? INFINITY : 0.0;
    printf("ratio %s %.3f goal %s %g%s%s%s\n", name, value, op, limit, note ? " (" : "", note ? note : "",
           note ? ")" : "");
    fflush(stdout);
}
