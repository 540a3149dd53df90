// The desktop program's one audio sink: the speaker's ring played through the
// host's sound server (PulseAudio, or PipeWire through its PulseAudio service)
// on a thread of its own. The server's flow control paces the thread, and the
// stream asks for a short buffer, so a port write is heard within about
// 30 ms. A new burst first gathers PREBUFFER_MS in the ring, a jitter buffer
// against the emulation thread's render steps; a ring that keeps more than
// that (a sound card slower than guest time) is trimmed back. While the
// speaker is silent the thread sleeps until the next burst or beep: no
// wake-ups. The host beep is a short tone mixed in here, so the volume and
// the mute hold for it as well.
#pragma once

#include "machine/SoundRing.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace vemlo {

class AudioOutput final : public SoundWake {
  public:
    static constexpr uint32_t PREBUFFER_MS = 15;

    AudioOutput() = default;
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Connects to the sound server and plays the ring from now on; false
    // with the reason when there is no server or device (the ring then stays
    // without a consumer, so the speaker renders nothing).
    bool Open(SoundRing& ring, std::string& why);
    // Leaves the ring and ends the thread; before the ring goes away.
    void Close();
    bool IsOpen() const { return ring_ != nullptr; }

    // From any thread, heard within the stream's buffer.
    void SetVolume(int percent, bool muted);
    int Volume() const { return volume_.load(); }
    bool Muted() const { return muted_.load(); }
    void Beep();
    void BurstStarted() override;

    // From the start of the last burst (the guest's port write) to its first
    // sample leaving the sound server, as the server reports its latency;
    // 0 before the first burst.
    uint64_t LastLatencyUs() const { return lastLatencyUs_.load(); }

  private:
    struct Stream;

    void Play();
    bool Pause();
    bool Wanted() const;
    // Fills up to count samples from the ring, with the beep and the
    // volume, and returns how many (none while the ring is empty, unless a
    // beep plays after a burst).
    size_t Fill(int16_t* samples, size_t count);

    SoundRing* ring_ = nullptr;
    Stream* stream_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;      // under mutex_
    bool signalled_ = false; // under mutex_
    std::atomic<int> volume_{100};
    std::atomic<bool> muted_{false};
    std::atomic<uint32_t> beepLeft_{0}; // samples of the beep still to play
    uint32_t beepPhase_ = 0;
    std::atomic<uint64_t> lastLatencyUs_{0};
};

} // namespace vemlo
