// The speaker's samples on their way to the host: a lock-free ring with one
// producer (the emulation thread, which renders) and one consumer (the host's
// audio output or the runner's recording). Samples are 16-bit PCM at
// SOUND_RATE, mono.
//
// A silent speaker renders nothing, so the stream comes in bursts. Where one
// begins, the producer first writes a gap record: how many samples of guest
// time passed in silence since the last burst. A player skips it (it played
// silence meanwhile), a recording writes that many zeros, so a recording keeps
// guest time. A gap record is three ring entries, GAP_MARK and the count's
// low and high halves; GAP_MARK never occurs as a sample.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vemlo {

inline constexpr uint32_t SOUND_RATE = 48000;

// What a consumer does when a burst begins after silence (it may be waiting);
// called on the emulation thread, so it must only signal.
class SoundWake {
  public:
    virtual void BurstStarted() = 0;

  protected:
    ~SoundWake() = default;
};

class SoundRing {
  public:
    static constexpr size_t CAPACITY = size_t(1) << 15; // about 0.68 s
    static constexpr int16_t GAP_MARK = INT16_MIN;

    SoundRing();

    // --- Consumer set-up (before the machine runs, or with it suspended) ---
    // Without a consumer the speaker renders nothing.
    void Attach(SoundWake* wake = nullptr);
    void Detach();
    bool Attached() const { return attached_.load(std::memory_order_acquire); }

    // --- Producer (the emulation thread) ---
    // Writes what fits; the rest is counted as overflow and dropped.
    void Write(std::span<const int16_t> samples);
    void WriteGap(uint64_t samples);
    // A burst begins or has ended with its last samples written.
    void SetSounding(bool sounding);

    // --- Consumer ---
    // Samples up to the next gap record, at most out.size() of them; when a
    // gap record comes first it is taken instead: 0 is returned and gap set.
    size_t Read(std::span<int16_t> out, uint64_t& gap);
    size_t Available() const;
    // While sounding the producer owes samples: an empty ring then is a
    // consumer running dry, not silence.
    bool Sounding() const { return sounding_.load(std::memory_order_acquire); }
    void NoteDry() { dry_.fetch_add(1, std::memory_order_relaxed); }
    // The steady-clock microseconds at which the last burst began, once
    // (then 0): for a consumer that measures its latency.
    uint64_t TakeBurstStart() { return burstStartUs_.exchange(0); }
    // Drops the oldest samples beyond keep (up to a gap record), for a player
    // whose device runs slower than guest time.
    size_t Trim(size_t keep);

    uint64_t Overflows() const { return overflows_.load(std::memory_order_relaxed); }
    uint64_t DryRuns() const { return dry_.load(std::memory_order_relaxed); }

  private:
    std::unique_ptr<int16_t[]> entries_;
    std::atomic<uint64_t> head_{0}; // next entry to write (producer)
    std::atomic<uint64_t> tail_{0}; // next entry to read (consumer)
    std::atomic<bool> attached_{false};
    std::atomic<bool> sounding_{false};
    std::atomic<SoundWake*> wake_{nullptr};
    std::atomic<uint64_t> overflows_{0};
    std::atomic<uint64_t> dry_{0};
    std::atomic<uint64_t> burstStartUs_{0};
};

} // namespace vemlo
