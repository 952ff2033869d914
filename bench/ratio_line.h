// The one line per goal that scripts/bench.sh collects from every benchmark:
// "ratio NAME VALUE goal OP LIMIT", where OP is >= or <=. A ratio that could
// not be measured is printed as 0 for a >= goal and as inf for a <= goal, so
// it never counts as met.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstring>

inline void printRatio(const char* name, double value, const char* op, double limit) {
    if (!(value > 0) || !std::isfinite(value)) value = strcmp(op, "<=") == 0 ? INFINITY : 0.0;
    printf("ratio %s %.3f goal %s %g\n", name, value, op, limit);
    fflush(stdout);
}
