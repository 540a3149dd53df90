/*
 * Moves sound from a SoundRing into a WAV file while the machine runs. Open writes a header for an
 * empty recording; each Drain appends the ring's samples and silences, then rewrites the header if
 * the file grew. samples_ ties the parts together: it gives the offset of the next write and the
 * sizes in the header. Drain also tells the ring when a sounding speaker has left it empty for too
 * long.
 */
#include "vemlo-run/WavRecorder.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vemlo {

namespace {

constexpr uint32_t HEADER_BYTES = 44;
// The data size field is 32 bits: about 12 hours of sound.
constexpr uint64_t MAX_DATA_BYTES = UINT32_MAX - HEADER_BYTES;
constexpr auto DRY_AFTER = std::chrono::milliseconds(10);

// Writes the low byte first, as WAV requires, whatever the host's byte order: 0x1234 becomes 34
// 12.
void Put16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
    Put16(at, uint16_t(value));
    Put16(at + 2, uint16_t(value >> 16));
}

// Each write names its own offset, so rewriting the header at 0 does not disturb where samples are
// appended. A short write carries on with the rest.
bool WriteAll(int fd, const void* data, size_t size, off_t offset) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = pwrite(fd, bytes, size, offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= size_t(written);
        offset += written;
    }
    return true;
}

} // namespace

WavRecorder::~WavRecorder() {
    if (fd_ >= 0) close(fd_);
}

bool WavRecorder::Open(const std::string& path, std::string& error) {
    path_ = path;
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error = "--audio: cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    lastFilled_ = std::chrono::steady_clock::now();
    return UpdateHeader(error);
}

bool WavRecorder::UpdateHeader(std::string& error) {
    // Append's limit keeps this and the RIFF size below within 32 bits. 48000 samples make 96000
    // data bytes and a RIFF size of 96036, which leaves out the first 8 bytes of the file.
    const uint32_t dataBytes = uint32_t(samples_ * 2);
    std::array<uint8_t, HEADER_BYTES> header{};
    std::memcpy(&header[0], "RIFF", 4);
    Put32(&header[4], HEADER_BYTES - 8 + dataBytes);
    std::memcpy(&header[8], "WAVEfmt ", 8);
    Put32(&header[16], 16);             // format chunk size
    Put16(&header[20], 1);              // PCM
    Put16(&header[22], 1);              // mono
    Put32(&header[24], SOUND_RATE);     // samples per second
    Put32(&header[28], SOUND_RATE * 2); // bytes per second
    Put16(&header[32], 2);              // bytes per sample frame
    Put16(&header[34], 16);             // bits per sample
    std::memcpy(&header[36], "data", 4);
    Put32(&header[40], dataBytes);
    if (WriteAll(fd_, header.data(), header.size(), 0)) return true;
    error = "--audio: cannot write " + path_ + ": " + std::strerror(errno);
    return false;
}

bool WavRecorder::Append(const int16_t* samples, size_t count, std::string& error) {
    // Checked before anything is written, so a block that does not fit is refused whole.
    if ((samples_ + count) * 2 > MAX_DATA_BYTES) {
        error = "--audio: " + path_ + " is full (a WAV file holds about 12 hours)";
        return false;
    }
    std::array<uint8_t, 2 * 4096> bytes;
    while (count > 0) {
        const size_t part = std::min<size_t>(count, bytes.size() / 2);
        for (size_t i = 0; i < part; ++i)
            Put16(&bytes[2 * i], uint16_t(samples[i]));
        if (!WriteAll(fd_, bytes.data(), part * 2, off_t(HEADER_BYTES + samples_ * 2))) {
            error = "--audio: cannot write " + path_ + ": " + std::strerror(errno);
            return false;
        }
        // Counted after the write succeeded, so the header does not claim samples that failed to
        // reach the file.
        samples_ += part;
        samples += part;
        count -= part;
    }
    return true;
}

bool WavRecorder::Drain(SoundRing& ring, std::string& error) {
    static const std::array<int16_t, 4096> SILENCE{};
    std::array<int16_t, 4096> samples;
    const uint64_t before = samples_;
    for (;;) {
        uint64_t gap = 0;
        // One read can give samples, a gap of silence, or both; the samples go into the file
        // before the gap. Neither means the ring is empty.
        const size_t count = ring.Read(samples, gap);
        if (count == 0 && gap == 0) break;
        if (!Append(samples.data(), count, error)) return false;
        // A gap of 10000 samples is written as 4096, 4096 and 1808 zeros.
        for (; gap > 0; gap -= std::min<uint64_t>(gap, SILENCE.size())) {
            if (!Append(SILENCE.data(), size_t(std::min<uint64_t>(gap, SILENCE.size())), error))
                return false;
        }
    }
    const auto now = std::chrono::steady_clock::now();
    // Silence written or a speaker that is not sounding restarts the wait as well. dry_ makes one
    // dry spell count once, however many drains find the ring empty during it.
    if (samples_ != before || !ring.Sounding()) {
        lastFilled_ = now;
        dry_ = false;
    } else if (!dry_ && now - lastFilled_ > DRY_AFTER) {
        ring.NoteDry();
        dry_ = true;
    }
    // With nothing appended the header is still right and is left alone.
    return samples_ == before || UpdateHeader(error);
}

} // namespace vemlo
