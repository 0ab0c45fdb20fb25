/*
 * Turns the days recorded in a bot run into text: a one-line summary of a single day, an aligned
 * table closed by a totals row, and CSV for other programs. The line and the table show amounts
 * through Money, while the CSV leaves out the dollar sign.
 */
#include "game/bot/BotReport.h"

#include <cstdlib>

#include <fmt/format.h>

// The sign is written apart from the amount, because -5 / 100 is 0 and would lose it: -5 gives
// -$0.05.
std::string BotReport::Money(std::int64_t cents) {
    return fmt::format("{}${}.{:02}", cents < 0 ? "-" : "", std::llabs(cents) / 100, std::llabs(cents) % 100);
}

std::string BotReport::DayLine(const BotDay& d) {
    return fmt::format("day {}: served {}, income {}, costs {}, profit {}, cash {}, level {}, units bought {}, sold {}",
                       d.day, d.served, Money(d.income), Money(d.costs), Money(d.profit()), Money(d.cash), d.level,
                       d.unitsBought, d.unitsSold);
}

void BotReport::WriteTable(std::ostream& out, const std::vector<BotDay>& days) {
    out << fmt::format("{:>4} {:>7} {:>11} {:>11} {:>11} {:>11} {:>6} {:>7} {:>6}\n", "day", "served", "income", "costs",
                       "profit", "cash", "level", "bought", "sold");
    // With no days the totals row still comes out, all zero but for the default level 1.
    BotDay total;
    for (const BotDay& d : days) {
        out << fmt::format("{:>4} {:>7} {:>11} {:>11} {:>11} {:>11} {:>6} {:>7} {:>6}\n", d.day, d.served, Money(d.income),
                           Money(d.costs), Money(d.profit()), Money(d.cash), d.level, d.unitsBought, d.unitsSold);
        total.served += d.served;
        total.income += d.income;
        total.costs += d.costs;
        total.unitsBought += d.unitsBought;
        total.unitsSold += d.unitsSold;
        // Cash and level are states, not flows: days closing at $50 and $80 leave $80 in the
        // totals row, not $130.
        total.cash = d.cash;
        total.level = d.level;
    }
    out << fmt::format("{:>4} {:>7} {:>11} {:>11} {:>11} {:>11} {:>6} {:>7} {:>6}\n", "all", total.served, Money(total.income),
                       Money(total.costs), Money(total.profit()), Money(total.cash), total.level, total.unitsBought,
                       total.unitsSold);
}

void BotReport::WriteCsv(std::ostream& out, const std::vector<BotDay>& days) {
    // These names must stay in the order of the values written below.
    out << "day,served,income,costs,profit,cash,level,units_bought,units_sold\n";
    auto plain = [](std::int64_t cents) {
        return fmt::format("{}{}.{:02}", cents < 0 ? "-" : "", std::llabs(cents) / 100, std::llabs(cents) % 100);
    };
    for (const BotDay& d : days)
        out << fmt::format("{},{},{},{},{},{},{},{},{}\n", d.day, d.served, plain(d.income), plain(d.costs), plain(d.profit()),
                           plain(d.cash), d.level, d.unitsBought, d.unitsSold);
}
