/*
 * Converts text one code point at a time: a loop decodes the next one and an append helper encodes
 * it in the other form. Malformed input does not stop the conversion; U+FFFD takes its place.
 */
#include "handheld/WideText.h"

namespace vemlo {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// The lead byte holds the top bits and the following bytes six bits each: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // The remaining 20 bits are shared by two surrogates: U+1F600 leaves 0xF600, which gives
        // D83D and DE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

} // namespace

std::string NarrowFromWide(const WCHAR* text) {
    std::string out;
    if (text == nullptr) return out;
    for (const WCHAR* p = text; *p != 0; ++p) {
        char32_t c = *p;
        // Looking at p[1] stays inside the string, because *p is not the terminator; if p[1] is,
        // it fails the range test.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = REPLACEMENT;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string WideFromNarrow(std::string_view text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // A byte from 0x80 to 0xBF cannot start a sequence and gets length 0, which marks it
        // invalid.
        size_t length = lead < 0x80    ? 1
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC0 ? 2
                                       : 0;
        char32_t c = length == 1   ? lead
                     : length == 2 ? lead & 0x1F
                     : length == 3 ? lead & 0x0F
                                   : lead & 0x07;
        // The length is checked first so that the loop cannot read past the end of a cut-off
        // sequence.
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        AppendUtf16(out, valid && c <= 0x10FFFF ? c : REPLACEMENT);
        // A bad sequence uses up only its first byte, so the text behind it survives: E2 41 gives
        // U+FFFD and then "A".
        i += valid ? length : 1;
    }
    return out;
}

} // namespace vemlo
