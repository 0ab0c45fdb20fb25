/*
 * Turns JSON values into the one-line text the driver prints, and parses and compares the values
 * scripts write. Printing and comparing both rest on one test, whether a double is exactly a
 * float: such a number prints with the float's short digits and equals the decimal that rounds to
 * it. Comparisons try numbers first and only then look at JSON types, and lists and objects are
 * walked recursively.
 */
#include "engine/automation/Format.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>

#include "engine/core/JsonRead.h"

namespace engine::automation {

namespace {

// 0.5 passes; the double 23.45 does not, because its nearest float is about 23.45000076.
bool IsExactFloat(double d) {
    if (!std::isfinite(d)) return false;
    float f = static_cast<float>(d);
    return std::isfinite(f) && static_cast<double>(f) == d;
}

// "1e-07" -> "1e-7", "1e+20" -> "1e20": the same number, the shorter spelling.
std::string TidyExponent(std::string s) {
    auto e = s.find_first_of("eE");
    if (e == std::string::npos) return s;
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool neg = false;
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
        neg = exp[0] == '-';
        exp.erase(0, 1);
    }
    // Drops the exponent's leading zeros, so "07" becomes "7"; one made only of zeros stays as a
    // single "0".
    auto nz = exp.find_first_not_of('0');
    exp = nz == std::string::npos ? "0" : exp.substr(nz);
    return mant + "e" + (neg ? "-" : "") + exp;
}

void Write(std::string& out, const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
        case Json::value_t::binary:
            out += "null";
            break;
        case Json::value_t::boolean:
            out += j.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
            out += std::to_string(j.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned:
            out += std::to_string(j.get<std::uint64_t>());
            break;
        case Json::value_t::number_float:
            out += FormatNumber(j.get<double>());
            break;
        case Json::value_t::string:
            // With the replace handler, invalid UTF-8 becomes a replacement character; the default
            // handler would throw in the middle of a reply.
            out += j.dump(-1, ' ', false, Json::error_handler_t::replace);
            break;
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& e : j) {
                if (!first) out += ", ";
                first = false;
                Write(out, e);
            }
            out += ']';
            break;
        }
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = j.begin(); it != j.end(); ++it) {
                if (!first) out += ", ";
                first = false;
                out += Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace);
                out += ": ";
                Write(out, it.value());
            }
            out += '}';
            break;
        }
    }
}

bool IsNumber(const Json& j) { return j.is_number(); }

bool NumbersEqual(const Json& a, const Json& b) {
    // is_number_integer is true for unsigned values too, so the mixed case needs its own branch.
    if (a.is_number_integer() && b.is_number_integer()) {
        // Both integral: compare exactly, also beyond what a double holds.
        if (a.is_number_unsigned() != b.is_number_unsigned()) {
            const Json& s = a.is_number_unsigned() ? b : a;
            const Json& u = a.is_number_unsigned() ? a : b;
            // The sign is tested before the cast, or -1 would equal 18446744073709551615.
            return s.get<std::int64_t>() >= 0 &&
                   static_cast<std::uint64_t>(s.get<std::int64_t>()) == u.get<std::uint64_t>();
        }
        if (a.is_number_unsigned()) return a.get<std::uint64_t>() == b.get<std::uint64_t>();
        return a.get<std::int64_t>() == b.get<std::int64_t>();
    }
    double x = a.get<double>(), y = b.get<double>();
    if (x == y) return true;
    // A float field read back equals the decimal written in the script (23.45f == 23.45).
    if (IsExactFloat(x) || IsExactFloat(y)) return static_cast<float>(x) == static_cast<float>(y);
    return false;
}

}  // namespace

std::string FormatNumber(double d) {
    if (!std::isfinite(d)) return "null";
    char buf[64];
    std::to_chars_result r;
    // to_chars gives the shortest digits that read back to the type it is passed, so narrowing to
    // float first is what turns 23.450000762939453 into 23.45.
    if (IsExactFloat(d))
        r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(d));
    else
        r = std::to_chars(buf, buf + sizeof buf, d);
    // to_chars writes no terminator; r.ptr marks the end of the text.
    return TidyExponent(std::string(buf, r.ptr));
}

std::string FormatJson(const Json& j) {
    std::string out;
    Write(out, j);
    return out;
}

bool JsonEquals(const Json& a, const Json& b) {
    // Comes before the type check because 1 and 1.0 have different JSON types but must be equal.
    if (IsNumber(a) && IsNumber(b)) return NumbersEqual(a, b);
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!JsonEquals(a[i], b[i])) return false;
        return true;
    }
    // Fields are looked up by key, so their order does not matter; ordered_json's own == would
    // compare it.
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !JsonEquals(it.value(), *other)) return false;
        }
        return true;
    }
    return a == b;
}

bool JsonNear(const Json& a, const Json& b, double tolerance) {
    if (IsNumber(a) && IsNumber(b)) {
        if (NumbersEqual(a, b)) return true;
        // Allow a float's rounding on top, so a value that prints as 1.005 is within 0.005 of 1.
        double x = a.get<double>(), y = b.get<double>();
        // For 1.1f against 1 with tolerance 0.1 the difference is about 0.100000024, and the slack
        // of about 5e-7 lets it pass. The 1.0 keeps the slack from vanishing for values near zero.
        double slack = 4.0 * FLT_EPSILON * std::max({1.0, std::abs(x), std::abs(y)});
        return std::abs(x - y) <= tolerance + slack;
    }
    if (a.is_array() && b.is_array() && a.size() == b.size()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!JsonNear(a[i], b[i], tolerance)) return false;
        return true;
    }
    // Strings, booleans, objects and lists of unequal length end here, even when both sides are
    // identical.
    return false;
}

bool FitsFloat(double d) {
    // Halfway between FLT_MAX and the next power of two rounds up to infinity; anything below, to FLT_MAX.
    static const double kLimit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    // The comparison is strict because the halfway value itself already rounds to infinity.
    return std::isfinite(d) && std::abs(d) < kLimit;
}

const Json* FirstUnfitNumber(const Json& j) {
    // Only floating values are tested, as any 64-bit integer lies far below a float's limit. The
    // pointer returned points into j and lasts no longer than it does.
    if (j.is_number_float()) return FitsFloat(j.get<double>()) ? nullptr : &j;
    if (j.is_array() || j.is_object())
        for (const Json& e : j)
            if (const Json* u = FirstUnfitNumber(e)) return u;
    return nullptr;
}

std::optional<Json> ParseJson(const std::string& s, std::string* why) {
    auto j = ReadJson<Json>(s, why);
    // "[json.exception.parse_error.101] parse error at ...": the tag says nothing to a script's author.
    if (!j && why && why->rfind("[json.exception.", 0) == 0)
        if (auto end = why->find("] "); end != std::string::npos) why->erase(0, end + 2);
    return j;
}

std::string Shown(const std::string& word) {
    constexpr std::size_t kMax = 60;
    if (word.size() <= kMax) return word;
    // The limit counts bytes. If byte 60 continues a UTF-8 character, the cut moves back to that
    // character's first byte and drops it whole.
    std::size_t cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return word.substr(0, cut) + "...";
}

}  // namespace engine::automation
