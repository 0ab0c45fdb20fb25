/*
 * Compares a live value with an expected one, either once (expect) or again after each frame until
 * it holds or time runs out (until). Both parse the target and check the operator first, then
 * share Evaluate, whose detail text ends up in the failure message.
 */
#include <algorithm>

#include "engine/automation/Commands.h"

namespace engine::automation {

namespace {

constexpr double kNearTolerance = 0.005;

struct Check {
    bool holds = false;
    std::string detail;  // the value seen, or why it could not be seen
};

// Callers must check this before Evaluate, which treats an operator it does not recognise as >=.
bool IsOp(const std::string& op) {
    static const char* ops[] = {"==", "!=", "<", "<=", ">", ">=", "~=", "contains"};
    return std::find_if(std::begin(ops), std::end(ops), [&](const char* o) { return op == o; }) != std::end(ops);
}

// Syntax and unknown names throw; a target that is not there does not hold.
Check Evaluate(Session& s, const Selector& target, const std::string& op, const std::string& valueTok) {
    Json actual, want;
    try {
        actual = s.printer.ValueOf(s.targets.Resolve(target));
        want = s.targets.Argument(valueTok);
    } catch (const DriverError& e) {
        // Only a missing target or value counts as a check that does not hold, which lets until
        // wait for an object that appears later. Other errors would not be cured by waiting, so
        // they end the command.
        if (e.kind != DriverError::Missing) throw;
        return {false, e.msg};
    }
    Check c;
    c.detail = "got " + FormatJson(actual);
    if (op == "==") c.holds = JsonEquals(actual, want);
    else if (op == "!=") c.holds = !JsonEquals(actual, want);
    else if (op == "~=") {
        // An empty list passes this test, since all_of holds for no elements.
        if (!want.is_number() && !(want.is_array() && std::all_of(want.begin(), want.end(), [](const Json& e) { return e.is_number(); })))
            Throw(DriverError::Syntax, "~= compares numbers or lists of numbers, got " + FormatJson(want));
        c.holds = JsonNear(actual, want, kNearTolerance);
    } else if (op == "contains") {
        // The meaning follows the value seen: part of a string, an equal element of a list, or a
        // key of an object. So "contains" with "lid" holds for "the lid", for ["lid"] and for
        // {"lid": 0}.
        if (actual.is_string()) {
            if (!want.is_string()) Throw(DriverError::Syntax, "contains on a string takes a string, got " + FormatJson(want));
            c.holds = actual.get<std::string>().find(want.get<std::string>()) != std::string::npos;
        } else if (actual.is_array()) {
            c.holds = std::any_of(actual.begin(), actual.end(), [&](const Json& e) { return JsonEquals(e, want); });
        } else if (actual.is_object() && want.is_string()) {
            c.holds = actual.contains(want.get<std::string>());
        } else {
            c.detail += " (contains needs a string or a list)";
        }
    } else {
        int cmp = 0;
        bool ordered = true;
        if (actual.is_number() && want.is_number()) {
            // Equality is asked of JsonEquals first, so <= and >= agree with == on numbers.
            cmp = JsonEquals(actual, want) ? 0 : actual.get<double>() < want.get<double>() ? -1 : 1;
        } else if (actual.is_string() && want.is_string()) {
            // Strings compare character by character, not by numeric value: "10" comes before "9".
            cmp = actual.get<std::string>().compare(want.get<std::string>());
        } else {
            // Without an order c.holds stays false for all four operators, so a failed < does not
            // imply that >= holds.
            ordered = false;
            c.detail += " (" + reflect::JsonTypeName(actual) + " and " + reflect::JsonTypeName(want) + " have no order)";
        }
        if (ordered) {
            if (op == "<") c.holds = cmp < 0;
            else if (op == "<=") c.holds = cmp <= 0;
            else if (op == ">") c.holds = cmp > 0;
            else c.holds = cmp >= 0;
        }
    }
    return c;
}

Reply Until(Session& s, const Args& a) {
    Selector target = s.targets.Parse(a[1]);
    if (!IsOp(a[2])) Throw(DriverError::Syntax, "until: unknown operator '" + a[2] + "'");
    long long limit = s.SecondsToFrames("until", a[4]);
    // The check comes before the first frame, so a condition that already holds costs no time. A
    // limit of 2 frames gives up to three checks with two frames run between them, and a limit of
    // 0 checks once.
    for (long long frame = 0;; ++frame) {
        Check c = Evaluate(s, target, a[2], a[3]);
        if (c.holds) return Ok();
        if (frame >= limit) return Fail(a[1] + " " + a[2] + " " + a[3] + " did not hold within " + a[4] + " s: " + c.detail);
        s.printer.Clear();
        // A false result ends the wait at once, with a message that differs from running out of
        // time.
        if (!s.RunFrames(1)) return Fail(a[1] + " " + a[2] + " " + a[3] + " did not hold: the game quit");
    }
}

// Looks at the present state only and runs no frames, so a missing target fails immediately.
Reply Expect(Session& s, const Args& a) {
    Selector target = s.targets.Parse(a[1]);
    if (!IsOp(a[2])) Throw(DriverError::Syntax, "expect: unknown operator '" + a[2] + "'");
    Check c = Evaluate(s, target, a[2], a[3]);
    if (c.holds) return Ok();
    return Fail(a[1] + " " + a[2] + " " + a[3] + ": " + c.detail);
}

const Command kCommands[] = {
    {"until", "until TARGET OP VALUE SECONDS", 4, 4, Until},
    {"expect", "expect TARGET OP VALUE", 3, 3, Expect},
};

}  // namespace

std::span<const Command> CheckCommands() { return kCommands; }

}  // namespace engine::automation
