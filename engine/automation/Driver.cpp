#include "engine/automation/Driver.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <istream>
#include <ostream>

#include <fmt/format.h>

#include "engine/automation/Commands.h"
#include "engine/automation/Selector.h"
#include "engine/automation/Session.h"
#include "engine/automation/Tokens.h"
#include "engine/core/Application.h"
#include "engine/input/VirtualInput.h"
#include "engine/ui/UISystem.h"

namespace engine::automation {

namespace {

// A message may quote a decoded JSON string (`set X {"a\nb": 1}` names the field "a<newline>b"), and a
// reply must stay one line: control characters are written as JSON escapes.
std::string OneLine(std::string text) {
    const auto control = [](char c) { return c != '\t' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7f); };
    if (std::none_of(text.begin(), text.end(), control)) return text;
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (control(c)) out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
        else out += c;
    }
    return out;
}

}  // namespace

struct Driver::Impl : Session {
    using Session::Session;

    Reply ExecuteLine(std::string line, bool unterminated) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (IsBinaryLine(line)) return Err("binary input");
        auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') return {Reply::Ok, {}};
        Args args;
        std::string err;
        std::size_t errPos = 0;
        if (!SplitLine(line, args, err, &errPos)) {
            if (unterminated) return Err("script ends mid-line: " + err);
            // A word that starts like a selector is reported as one: "malformed selector 'Foo[': missing ']'".
            std::string word = line.substr(errPos, line.find_first_of(" \t", errPos) - errPos);
            Selector s;
            std::string selErr;
            if (errPos > first && (std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_') &&
                !ParseSelector(word, s, selErr))
                return Err(selErr);
            return Err(err);
        }
        const Command* command = FindCommand(args[0]);
        if (!command) return Err("unknown command '" + args[0] + "'");
        bool quitBefore = Application::quitRequested;
        // A headless frame leaves the interface's layout for its next reader: a command may be one.
        if (host.world)
            if (auto* ui = host.world->FindSystem<ui::UISystem>()) ui->EnsureLayout();
        Reply r;
        try {
            r = RunCommand(*this, *command, args);
        } catch (const DriverError& e) {
            r = Err(e.msg);
        } catch (const std::exception& e) {
            r = Err(args[0] + ": " + e.what());
        }
        // The game quit (its own quit button, say): nothing is left to drive.
        if (!quitBefore && Application::quitRequested && !quitAtStart) r.stop = true;
        return r;
    }
};

Driver::Driver(DriverHost host) : impl_(std::make_unique<Impl>(std::move(host))) {
    if (impl_->host.world) VirtualInput::Attach(*impl_->host.world);
}

Driver::~Driver() = default;

int Driver::status() const { return impl_->status; }

std::string Driver::Execute(const std::string& line, bool& stop, bool unterminated) {
    impl_->printer.Clear();
    Reply r = impl_->ExecuteLine(line, unterminated);
    impl_->printer.Clear();
    stop = r.stop || r.kind != Reply::Ok;
    if (r.kind != Reply::Ok) impl_->status = 1;
    return OneLine(std::move(r.text));
}

int Driver::Run(std::istream& in, std::ostream& out) {
    std::string line;
    while (std::getline(in, line)) {
        bool unterminated = in.eof();
        bool stop = false;
        std::string reply = Execute(line, stop, unterminated);
        if (!reply.empty()) out << reply << '\n' << std::flush;
        if (stop) break;
    }
    if (in.bad()) {
        out << "error cannot read the script\n" << std::flush;
        impl_->status = 1;
    }
    return impl_->status;
}

}  // namespace engine::automation
