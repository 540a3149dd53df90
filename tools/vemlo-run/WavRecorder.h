// --audio: what the speaker plays, as a WAV file (16-bit PCM, 48 kHz, mono)
// written while the run goes. The header is brought up to date after every
// drain, so a run that is killed leaves a valid file up to its last drain.
#pragma once

#include "machine/SoundRing.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace vemlo {

class WavRecorder {
  public:
    WavRecorder() = default;
    ~WavRecorder();
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    // Creates (or replaces) the file with an empty recording.
    bool Open(const std::string& path, std::string& error);
    // Appends everything in the ring, silence records as zeros; false with
    // error set once the file cannot take more.
    bool Drain(SoundRing& ring, std::string& error);

    uint64_t Samples() const { return samples_; }

  private:
    bool Append(const int16_t* samples, size_t count, std::string& error);
    bool UpdateHeader(std::string& error);

    int fd_ = -1;
    std::string path_;
    uint64_t samples_ = 0;
    // The last drain that found samples; a sounding speaker that leaves the
    // ring empty much longer than its render interval has run it dry.
    std::chrono::steady_clock::time_point lastFilled_{};
    bool dry_ = false;
};

} // namespace vemlo
