#pragma once
#include <string>
#include <vector>

namespace engine::automation {

// True for a line that is not text: a NUL or other control byte (tab aside), or invalid UTF-8.
bool IsBinaryLine(const std::string& line);

// Splits a command line at whitespace, keeping together what brackets, braces and double quotes
// enclose, so JSON arguments and selectors may contain spaces: `set X.pos [1, 2, 3]`,
// `StoreItem[name=Crate (1)]`. False with a message for unbalanced or mismatched input; errPos is
// then where the word holding the unclosed or stray bracket begins.
bool SplitLine(const std::string& line, std::vector<std::string>& out, std::string& err,
               std::size_t* errPos = nullptr);

// Number of code points of a UTF-8 string (the `.length` of a text).
std::size_t Utf8Length(const std::string& s);

}  // namespace engine::automation
