/*
 * Expands the loader's format in one pass over its characters, and provides the matching escape
 * for text that is put into such a format.
 */
#include "installer/core/LoaderCommandLine.h"

#include <array>

namespace vemlo {

std::optional<std::string> FormatLoaderCommandLine(std::string_view format,
                                                   std::string_view processor,
                                                   std::uint32_t sizeEstimate) {
    struct Conversion {
        std::string_view pattern;
        std::string value;
    };
    // Listed in the order they must appear; next points at the one still expected, so a repeated
    // or early conversion is refused.
    const std::array<Conversion, 2> conversions{
        {{"%s", std::string(processor)}, {"%ld", std::to_string(sizeEstimate)}}};
    std::string line;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            line += format[i];
        } else if (format.substr(i).starts_with("%%")) {
            line += '%';
            ++i;
        } else if (next < conversions.size() &&
                   format.substr(i).starts_with(conversions[next].pattern)) {
            line += conversions[next].value;
            // One less than the pattern's length, as the loop adds the last step.
            i += conversions[next].pattern.size() - 1;
            ++next;
        } else {
            return std::nullopt;
        }
    }
    if (next != conversions.size()) return std::nullopt;
    return line;
}

// "50%" becomes "50%%", which FormatLoaderCommandLine turns back into "50%".
std::string EscapePercent(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        escaped += c;
        if (c == '%') escaped += '%';
    }
    return escaped;
}

} // namespace vemlo
