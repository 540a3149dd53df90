// The two directions of a state section's body. A component describes its
// saved record once, as a Transfer function template over either stream:
//
//   template <class Io> void Transfer(Io& io, PicRecord& r) {
//       io.Value(r.imr);
//       io.Below(r.stackDepth, uint8_t(9)); // an index the host uses: bounded
//   }
//
// The writer appends every value little-endian; the reader takes them back
// from a section body it never reads past, and refuses values out of their
// range, so nothing in a state can make the host index outside a record. A
// reader's first failure sticks: later reads give zeros and do nothing.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vemlo {

// What both directions do element by element.
template <class Io> class StateArrays {
  public:
    template <class T, size_t N> void Values(std::array<T, N>& values) {
        for (T& value : values)
            static_cast<Io&>(*this).Value(value);
    }
    template <std::integral T, size_t N> void ValuesBelow(std::array<T, N>& values, T limit) {
        for (T& value : values)
            static_cast<Io&>(*this).Below(value, limit);
    }
};

class StateWriter : public StateArrays<StateWriter> {
  public:
    static constexpr bool READING = false;

    template <std::integral T> void Value(T& value) {
        using U = std::make_unsigned_t<T>;
        const U bits = U(value);
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes_.push_back(uint8_t(bits >> (8 * i)));
    }
    void Value(bool& value) { bytes_.push_back(value ? 1 : 0); }
    template <std::integral T> void Below(T& value, T) { Value(value); }
    template <std::integral T> void Within(T& value, T, T) { Value(value); }
    void Bytes(std::span<uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    // A length word, then the bytes.
    void Text(std::string& text, size_t) {
        auto length = uint32_t(text.size());
        Value(length);
        bytes_.insert(bytes_.end(), text.begin(), text.end());
    }
    void Blob(std::vector<uint8_t>& blob, size_t) {
        auto length = uint32_t(blob.size());
        Value(length);
        bytes_.insert(bytes_.end(), blob.begin(), blob.end());
    }

    // zlib-compressed: a length word, then the compressed bytes.
    void Packed(std::span<uint8_t> bytes);

    std::vector<uint8_t>& Buffer() { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

class StateReader : public StateArrays<StateReader> {
  public:
    static constexpr bool READING = true;

    explicit StateReader(std::span<const uint8_t> body) : body_(body) {}

    template <std::integral T> void Value(T& value) {
        using U = std::make_unsigned_t<T>;
        U bits = 0;
        if (Take(sizeof(T))) {
            for (size_t i = 0; i < sizeof(T); ++i)
                bits |= U(U(body_[at_ - sizeof(T) + i]) << (8 * i));
        }
        value = T(bits);
    }
    void Value(bool& value) {
        uint8_t byte = 0;
        Value(byte);
        if (byte > 1) Fail("a flag byte is neither 0 nor 1");
        value = byte == 1;
    }
    template <std::integral T> void Below(T& value, T limit) {
        Value(value);
        if (value >= limit) Fail("a value is out of its range");
        if (!ok_) value = 0;
    }
    template <std::integral T> void Within(T& value, T lowest, T highest) {
        Value(value);
        if (value < lowest || value > highest) Fail("a value is out of its range");
        if (!ok_) value = lowest;
    }
    void Bytes(std::span<uint8_t> bytes) {
        if (!Take(bytes.size())) return;
        std::copy_n(body_.data() + at_ - bytes.size(), bytes.size(), bytes.data());
    }
    void Text(std::string& text, size_t maxLength) {
        text.clear();
        const size_t length = Length(maxLength);
        if (length == 0 || !Take(length)) return;
        text.assign(reinterpret_cast<const char*>(body_.data() + at_ - length), length);
    }
    void Blob(std::vector<uint8_t>& blob, size_t maxLength) {
        blob.clear();
        const size_t length = Length(maxLength);
        if (length == 0 || !Take(length)) return;
        blob.assign(body_.data() + at_ - length, body_.data() + at_);
    }

    // Exactly bytes.size() bytes after decompression, or a failure.
    void Packed(std::span<uint8_t> bytes);

    // The first failure's reason; later ones are dropped.
    void Fail(std::string reason) {
        if (!ok_) return;
        ok_ = false;
        error_ = std::move(reason);
    }
    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }
    bool AtEnd() const { return at_ == body_.size(); }

  private:
    bool Take(size_t count) {
        if (!ok_) return false;
        if (count > body_.size() - at_) {
            Fail("the section ends early");
            return false;
        }
        at_ += count;
        return true;
    }
    size_t Length(size_t maxLength) {
        uint32_t length = 0;
        Value(length);
        if (ok_ && length > maxLength) Fail("a length is out of its range");
        return ok_ ? length : 0;
    }

    std::span<const uint8_t> body_;
    size_t at_ = 0;
    bool ok_ = true;
    std::string error_;
};

} // namespace vemlo
