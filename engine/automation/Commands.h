#pragma once
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "engine/automation/Session.h"

namespace engine::automation {

// The one line a command prints.
struct Reply {
    enum Kind { Ok, Fail, Error } kind = Ok;
    std::string text;
    bool stop = false;  // the script ends here (after quit or play, or when the game quit)
};
inline Reply Ok(std::string value = {}) { return {Reply::Ok, value.empty() ? "ok" : "ok " + value}; }
inline Reply Fail(std::string msg) { return {Reply::Fail, "fail " + msg}; }
inline Reply Err(std::string msg) { return {Reply::Error, "error " + msg}; }

// The command line split into words; [0] is the command.
using Args = std::vector<std::string>;

// One row of the command table. The dispatcher checks the number of arguments against it before
// running the command, so a handler sees only lines of the right length.
struct Command {
    const char* name;
    const char* usage;  // shown with a wrong number of arguments
    std::size_t minArgs, maxArgs;
    Reply (*run)(Session&, const Args&);
};
inline constexpr std::size_t kAnyArgs = std::numeric_limits<std::size_t>::max();

// The table, in groups: each group's rows sit next to their handlers, so a new command is a handler
// and a row in the same file.
std::span<const Command> TimeCommands();   // wait, frames
std::span<const Command> CheckCommands();  // until, expect
std::span<const Command> StateCommands();  // get, set, call, count, find, dump
std::span<const Command> InputCommands();  // key, stick, drag, aim, look, teleport, touch, tap, click
std::span<const Command> AppCommands();    // network, pause, resume, quit, screenshot, play

// The row for a command name; null for an unknown command.
const Command* FindCommand(const std::string& name);

// Runs a command line through its row (the argument count first); throws DriverError.
Reply RunCommand(Session& s, const Command& c, const Args& a);

// Shared by the handlers.
float Number(const std::string& cmd, const std::string& tok, const char* what);  // a finite float, or Syntax
Reply HostResult(const std::string& cmd, bool ok, const std::string& err);
Reply NotAvailable(const std::string& cmd);

}  // namespace engine::automation
