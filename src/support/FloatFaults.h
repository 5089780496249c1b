#pragma once
// The floating-point faults the calculations in extended precision look for, found from the values
// themselves rather than from the processor's exception flags.

#include <cmath>

namespace bmputil {

// Whether `result` of an operation on `a` and `b` is an invalid operation: a not-a-number made from
// operands that were numbers. A not-a-number carried in is no new fault.
inline bool isInvalidOperation(long double result, long double a, long double b) {
    return std::isnan(result) && !std::isnan(a) && !std::isnan(b);
}

// Whether the finite `x` becomes infinite when rounded to double: an overflow.
inline bool overflowsDouble(long double x) {
    return std::isfinite(x) && std::isinf(static_cast<double>(x));
}

}  // namespace bmputil
