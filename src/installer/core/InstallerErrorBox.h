// The installer's error box for its Qt front-ends: a box with no owner and
// the error icon. Inside a process without a Qt application (a setup engine
// that is not a Qt program) the text goes to the standard error stream.
#pragma once

#include <string_view>

namespace vemlo {

void ShowInstallerErrorBox(std::string_view text, std::string_view caption);

} // namespace vemlo
