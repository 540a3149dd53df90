/*
 * Passes samples from one producer thread to one consumer thread without locks. head_ and tail_
 * only ever grow and are masked just to index the buffer, so head_ - tail_ is the fill level and
 * equal counters mean empty. Each side fills or copies entries first and then publishes its own
 * counter with a release store, which the other side's acquire load pairs with.
 */
#include "machine/SoundRing.h"

#include <algorithm>
#include <chrono>

namespace vemlo {

namespace {

// Masking replaces a modulo only because CAPACITY is a power of two: position 32769 & 32767 is
// entry 1.
constexpr uint64_t MASK = SoundRing::CAPACITY - 1;
constexpr uint64_t GAP_ENTRIES = 3;

} // namespace

SoundRing::SoundRing() : entries_(new int16_t[CAPACITY]) {}

void SoundRing::Attach(SoundWake* wake) {
    wake_.store(wake, std::memory_order_release);
    attached_.store(true, std::memory_order_release);
}

void SoundRing::Detach() {
    attached_.store(false, std::memory_order_release);
    wake_.store(nullptr, std::memory_order_release);
}

void SoundRing::Write(std::span<const int16_t> samples) {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    const uint64_t room = CAPACITY - (head - tail_.load(std::memory_order_acquire));
    const size_t count = size_t(std::min<uint64_t>(room, samples.size()));
    // Raises -32768 to -32767, so that no sample can be read as a gap mark.
    for (size_t i = 0; i < count; ++i)
        entries_[(head + i) & MASK] = std::max<int16_t>(samples[i], GAP_MARK + 1);
    head_.store(head + count, std::memory_order_release);
    if (count < samples.size()) overflows_.fetch_add(samples.size() - count);
}

void SoundRing::WriteGap(uint64_t samples) {
    // A count beyond 32 bits becomes several records, and 0 writes none.
    while (samples != 0) {
        const uint32_t part = uint32_t(std::min<uint64_t>(samples, UINT32_MAX));
        const uint64_t head = head_.load(std::memory_order_relaxed);
        // A record goes in whole or not at all, since Read takes the two entries after a mark
        // without checking head_ again.
        if (CAPACITY - (head - tail_.load(std::memory_order_acquire)) < GAP_ENTRIES) {
            overflows_.fetch_add(1);
            return;
        }
        entries_[head & MASK] = GAP_MARK;
        entries_[(head + 1) & MASK] = int16_t(uint16_t(part));
        entries_[(head + 2) & MASK] = int16_t(uint16_t(part >> 16));
        head_.store(head + GAP_ENTRIES, std::memory_order_release);
        samples -= part;
    }
}

void SoundRing::SetSounding(bool sounding) {
    sounding_.store(sounding, std::memory_order_release);
    if (!sounding) return;
    burstStartUs_.store(uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count()));
    // Comes after the time is stored, so a woken consumer can already take it.
    if (SoundWake* wake = wake_.load(std::memory_order_acquire)) wake->BurstStarted();
}

size_t SoundRing::Read(std::span<int16_t> out, uint64_t& gap) {
    gap = 0;
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    const uint64_t head = head_.load(std::memory_order_acquire);
    if (head != tail && entries_[tail & MASK] == GAP_MARK) {
        // The uint16_t casts prevent sign extension: 100000 is stored as -31072 and 1, and read
        // back as 34464 + 65536.
        gap = uint16_t(entries_[(tail + 1) & MASK]) |
              uint64_t(uint16_t(entries_[(tail + 2) & MASK])) << 16;
        tail_.store(tail + GAP_ENTRIES, std::memory_order_release);
        return 0;
    }
    size_t count = 0;
    while (count < out.size() && tail + count != head &&
           entries_[(tail + count) & MASK] != GAP_MARK) {
        out[count] = entries_[(tail + count) & MASK];
        ++count;
    }
    tail_.store(tail + count, std::memory_order_release);
    return count;
}

size_t SoundRing::Available() const {
    // Counts entries, so a waiting gap record adds 3.
    return size_t(head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_relaxed));
}

size_t SoundRing::Trim(size_t keep) {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    const uint64_t head = head_.load(std::memory_order_acquire);
    size_t dropped = 0;
    // Stops at a mark even if more than keep remains, leaving the record for Read.
    while (head - (tail + dropped) > keep && entries_[(tail + dropped) & MASK] != GAP_MARK)
        ++dropped;
    tail_.store(tail + dropped, std::memory_order_release);
    return dropped;
}

} // namespace vemlo
