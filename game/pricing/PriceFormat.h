#pragma once
#include <string>

// How the shop writes and rounds money: "$" and two decimals, no grouping; amounts kept in whole
// cents so the till can compare them exactly.
class PriceFormat {
public:
    PriceFormat() = delete;

    // Two decimals ("12.50", "-1.50"); a value that shows as zero never reads "-0.00".
    static std::string Fixed2(float value);
    // "$" followed by Fixed2.
    static std::string Dollars(float value);
    // The shortest form that reads back as the same number ("2", "2.5").
    static std::string General(float value);
    // Taken to double precision, rounded to 2 decimals with halves to the even neighbour, back to a
    // float. A value that is not finite is returned as it is.
    static float RoundToCents(float value);
};
