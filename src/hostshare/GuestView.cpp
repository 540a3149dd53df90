/*
 * Moves data to and from guest memory, checking addresses against the guest block first. Words and
 * dwords are put together from single bytes, low byte first, so one that straddles the end is read
 * or stored in part. Block transfers and string stores are checked as a whole and move nothing if
 * the range does not fit.
 */
#include "hostshare/GuestView.h"

#include "cpu/GuestBytes.h"

#include <algorithm>

namespace vemlo {

uint8_t GuestView::Byte(uint32_t linear) const {
    return Contains(linear, 1) ? cpu_.GuestMemoryBase[linear] : 0;
}

uint16_t GuestView::Word(uint32_t linear) const {
    return uint16_t(Byte(linear) | Byte(linear + 1) << 8);
}

uint32_t GuestView::Dword(uint32_t linear) const {
    return Word(linear) | uint32_t(Word(linear + 2)) << 16;
}

uint32_t GuestView::FarPointer(uint32_t linear) const {
    // The offset is stored first and the segment in the word after it.
    return Linear(Word(linear + 2), Word(linear));
}

void GuestView::SetByte(uint32_t linear, uint8_t value) {
    if (Contains(linear, 1)) WriteByte(cpu_, linear, value);
}

void GuestView::SetWord(uint32_t linear, uint16_t value) {
    SetByte(linear, uint8_t(value));
    SetByte(linear + 1, uint8_t(value >> 8));
}

void GuestView::SetDword(uint32_t linear, uint32_t value) {
    SetWord(linear, uint16_t(value));
    SetWord(linear + 2, uint16_t(value >> 16));
}

bool GuestView::Read(uint32_t linear, std::span<uint8_t> out) const {
    if (!Contains(linear, uint32_t(out.size()))) return false;
    const uint8_t* from = cpu_.GuestMemoryBase + linear;
    std::copy(from, from + out.size(), out.begin());
    return true;
}

bool GuestView::Write(uint32_t linear, std::span<const uint8_t> bytes) {
    const uint32_t length = uint32_t(bytes.size());
    // Once this holds, linear + length below cannot overflow.
    if (!Contains(linear, length)) return false;
    // Plain memory from 64 KB to the write boundary takes a block copy; the
    // rest goes byte by byte through the write path (mirror, devices).
    if (linear >= WRAP_AREA_SIZE && linear + length <= cpu_.WriteBoundary) {
        std::copy(bytes.begin(), bytes.end(), cpu_.GuestMemoryBase + linear);
        return true;
    }
    for (uint32_t i = 0; i < length; ++i)
        WriteByte(cpu_, linear + i, bytes[i]);
    return true;
}

std::optional<std::string> GuestView::String(uint32_t linear, size_t maxLength) const {
    std::string text;
    // The bound is inclusive, as the terminator may follow maxLength characters: with 128, a zero
    // at index 128 is still found.
    for (size_t i = 0; i <= maxLength; ++i) {
        const uint32_t at = linear + uint32_t(i);
        if (!Contains(at, 1)) return std::nullopt;
        const char c = char(cpu_.GuestMemoryBase[at]);
        if (c == '\0') return text;
        text += c;
    }
    return std::nullopt;
}

bool GuestView::SetString(uint32_t linear, std::string_view text, bool terminate) {
    // The terminator counts too, so text that fits without room for its zero byte is refused
    // whole.
    const uint32_t length = uint32_t(text.size() + (terminate ? 1 : 0));
    if (!Contains(linear, length)) return false;
    for (size_t i = 0; i < text.size(); ++i)
        WriteByte(cpu_, linear + uint32_t(i), uint8_t(text[i]));
    if (terminate) WriteByte(cpu_, linear + uint32_t(text.size()), 0);
    return true;
}

} // namespace vemlo
