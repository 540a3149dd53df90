// Starting another program, as the installer starts its loader: the program
// runs on its own and is not waited for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

// Splits a command line by the Windows convention: blanks separate
// arguments; double quotes group; 2n backslashes before a quote give n
// backslashes and the quote delimits, 2n+1 give n and a literal quote;
// backslashes elsewhere are literal; "" inside a quoted part is one quote.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Starts the program named by the first argument (searched on PATH when it
// has no slash) with the rest as its arguments, in a session of its own, and
// returns without waiting. No shell runs, so nothing in the line is
// interpreted beyond the splitting. False when the line is empty or the
// program could not be started.
bool StartProcess(std::string_view commandLine);

} // namespace vemlo
