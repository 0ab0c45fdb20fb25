#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// One played day as the bot saw it. Money is in whole cents; costs are everything the day took out
// of the cash (orders, expansions, change given in excess), so profit is exactly the change in cash.
struct BotDay {
    int day = 0;
    int served = 0;
    std::int64_t income = 0;
    std::int64_t costs = 0;
    std::int64_t cash = 0;
    int level = 1;
    int unitsBought = 0;
    int unitsSold = 0;
    std::int64_t profit() const { return income - costs; }
};

// The per-day line, the closing table and the CSV file of a bot run.
class BotReport {
public:
    static std::string DayLine(const BotDay& d);
    static void WriteTable(std::ostream& out, const std::vector<BotDay>& days);
    static void WriteCsv(std::ostream& out, const std::vector<BotDay>& days);
    static std::string Money(std::int64_t cents);
};
