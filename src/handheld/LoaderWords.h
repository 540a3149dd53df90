// Words of a loader command line or script line: blanks separate them and
// double quotes group blanks into one word; there are no escapes, so paths
// keep their backslashes as written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vemlo {

std::vector<std::string> SplitLoaderWords(std::string_view line);

} // namespace vemlo
