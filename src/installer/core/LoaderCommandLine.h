// The loader's command line, filled in from a format that the front-end
// built around the folder the user typed. Only the two conversions the format
// is defined to hold are filled in ("%s", then "%ld"), and "%%" stands for
// one percent sign; the text is never handed to printf, so whatever the user
// typed stays text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vemlo {

// nullopt when the format does not hold exactly "%s" followed by "%ld".
std::optional<std::string> FormatLoaderCommandLine(std::string_view format,
                                                   std::string_view processor,
                                                   std::uint32_t sizeEstimate);

// The text with every '%' doubled, for putting into such a format.
std::string EscapePercent(std::string_view text);

} // namespace vemlo
