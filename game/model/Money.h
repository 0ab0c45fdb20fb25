#pragma once
#include <string>

// Amounts of money as the shop keeps them: floats holding whole cents. Every sum the till shows,
// compares or books goes through RoundToCents, so long bills and many bookings never drift.
class Money {
public:
    Money() = delete;

    // Taken to double, rounded to 2 decimals with halves to the even neighbour, back to float.
    // NaN and infinities come back unchanged.
    static float RoundToCents(float amount);
    // a + b summed in double, then cent-rounded: a booking into a stored total.
    static float Add(float a, float b);
    // Two decimals, no grouping, no sign for zero ("23.45", "0.00").
    static std::string F2(float amount);
};
