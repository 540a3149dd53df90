#include "machine/StateStream.h"

#include <zlib.h>

namespace vemlo {

void StateWriter::Packed(std::span<uint8_t> bytes) {
    // Nothing is stored as nothing (zlib has no empty stream that its
    // inflate finishes without room to write).
    if (bytes.empty()) {
        std::vector<uint8_t> none;
        Blob(none, 0);
        return;
    }
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> packed(size);
    // The fastest level: guest memory is mostly runs and zeros, and the
    // pause of a save is what the user notices.
    if (compress2(packed.data(), &size, bytes.data(), uLong(bytes.size()), Z_BEST_SPEED) != Z_OK)
        size = 0; // only for lack of memory, which a load then reports
    packed.resize(size);
    Blob(packed, 0);
}

void StateReader::Packed(std::span<uint8_t> bytes) {
    uint32_t length = 0;
    Value(length);
    if (!ok_) return;
    if (length == 0 && bytes.empty()) return;
    if (length > body_.size() - at_) {
        Fail("the section ends early");
        return;
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        Fail("no memory to decompress");
        return;
    }
    stream.next_in = const_cast<Bytef*>(body_.data() + at_);
    stream.avail_in = length;
    stream.next_out = bytes.data();
    stream.avail_out = uInt(bytes.size());
    // Never more than the record holds: a stream that would give more, or
    // less, is refused.
    const int result = inflate(&stream, Z_FINISH);
    const bool whole = result == Z_STREAM_END && stream.avail_out == 0 && stream.avail_in == 0;
    inflateEnd(&stream);
    at_ += length;
    if (!whole) Fail("its compressed data is damaged or of the wrong size");
}

} // namespace vemlo
