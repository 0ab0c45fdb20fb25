/*
 * Finds the row for a command's first word in the five groups, checks the argument count against
 * it and calls its handler, with parsing and reply helpers the handlers share. Bad arguments leave
 * as a thrown DriverError, while a host's refusal comes back as an error reply.
 */
#include "engine/automation/Commands.h"

#include <cmath>

namespace engine::automation {

const Command* FindCommand(const std::string& name) {
    for (auto group : {TimeCommands(), CheckCommands(), StateCommands(), InputCommands(), AppCommands()})
        for (const Command& c : group)
            if (name == c.name) return &c;
    return nullptr;
}

Reply RunCommand(Session& s, const Command& c, const Args& a) {
    // The command itself is a[0], so an empty list would wrap this to a huge count.
    const std::size_t n = a.size() - 1;
    if (n < c.minArgs) Throw(DriverError::Syntax, a[0] + ": missing argument (" + c.usage + ")");
    if (n > c.maxArgs) Throw(DriverError::Syntax, a[0] + ": unexpected argument '" + Shown(a[c.maxArgs + 1]) + "' (" + c.usage + ")");
    return c.run(s, a);
}

float Number(const std::string& cmd, const std::string& tok, const char* what) {
    auto j = ParseJson(tok);
    if (!j || !j->is_number() || !std::isfinite(j->get<double>()))
        Throw(DriverError::Syntax, cmd + ": " + what + " is not a number: '" + Shown(tok) + "'");
    double d = j->get<double>();
    // 1e39 is a finite double but lands here.
    if (!FitsFloat(d)) Throw(DriverError::Syntax, cmd + ": " + what + " out of range: " + Shown(tok));
    return static_cast<float>(d);
}

Reply HostResult(const std::string& cmd, bool ok, const std::string& err) {
    if (ok) return Ok();
    return Err(cmd + ": " + (err.empty() ? "refused" : err));
}

Reply NotAvailable(const std::string& cmd) { return Err(cmd + " not available yet"); }

}  // namespace engine::automation
