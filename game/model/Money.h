#pragma once
#include <cstdint>
#include <string>

// Money as the shop shows and keeps it: "$" and two decimals, amounts rounded to whole cents
// (taken to double, halves to the even neighbour, stored back as a float). Sums that are built
// up step by step are kept in whole cents so that what is shown, what is compared and what is
// charged can never disagree.
namespace money {

// The amount rounded to whole cents, as a float.
float RoundCents(double amount);
// The amount in whole cents (halves to even). Non-finite amounts count as 0.
std::int64_t ToCents(double amount);
// Cents back to a float amount; never a negative zero.
float FromCents(std::int64_t cents);
// "$" and the value with exactly two decimals, no grouping: 1000 -> "$1000.00".
std::string Format(float amount);
// The value with exactly two decimals, no sign or symbol: 12.5 -> "12.50".
std::string Decimals(float amount);

}  // namespace money

// The till's bookings: every sum it shows, compares or books goes through RoundToCents, so long
// bills and many bookings never drift.
class Money {
public:
    Money() = delete;

    // Cent-rounded; NaN and infinities come back unchanged (the till refuses them itself).
    static float RoundToCents(float amount);
    // a + b summed in double, then cent-rounded once: a booking into a stored total.
    static float Add(float a, float b);
    // Two decimals, no grouping, no sign for zero ("23.45", "0.00").
    static std::string F2(float amount) { return money::Decimals(amount); }
};
