// The guest's physical address space: one host block of 1 MB plus 64 KB
// (cpu/GuestBytes.h has its bounds and the host's byte and word access).
// The CPU reads it directly and stores below WriteBoundary directly; every
// other store comes through the write hooks here, which decide by the address
// map whether it is kept, reported to the video adapter or dropped.
//
// The 64 KB above 1 MB is an explicit mirror of the first 64 KB (no page
// protection): the CPU mirrors its stores below 64 KB, the hooks copy stores
// above 1 MB down, and host code that stores into guest memory directly
// (native services, disk transfers) keeps the mirror through cpu/GuestBytes.h.
#pragma once

#include "cpu/GuestBytes.h"
#include "machine/VideoMemoryObserver.h"

#include <cstdint>

namespace vemlo {

struct CpuState;

inline constexpr uint32_t VIDEO_WINDOW_START = 0xB8000;
inline constexpr uint32_t VIDEO_WINDOW_END = 0xC0000; // exclusive
inline constexpr uint32_t UPPER_MEMORY_START = 0xC0000;
inline constexpr uint32_t EMS_FRAME_START = 0xEE000;
inline constexpr uint32_t EMS_FRAME_END = 0xFE000; // exclusive

class GuestMemory {
  public:
    GuestMemory();
    ~GuestMemory();
    GuestMemory(const GuestMemory&) = delete;
    GuestMemory& operator=(const GuestMemory&) = delete;

    // Maps the block once (zero-filled, committed by the host as it is
    // touched) and sets the sizes, already limited by their settings readers.
    // Returns false when the host refuses the block.
    bool Reserve(uint32_t baseMemoryKb, uint32_t umbMemoryKb);
    // Gives the whole block back to the host: it reads zero afterwards.
    void Zero();
    void Release();

    uint8_t* Base() const { return base_; }
    uint32_t BaseMemoryKb() const { return baseMemoryKb_; }
    uint32_t UmbMemoryKb() const { return umbMemoryKb_; }
    uint32_t WriteBoundary() const { return baseMemoryKb_ * 1024; }
    uint32_t UpperMemoryEnd() const { return UPPER_MEMORY_START + umbMemoryKb_ * 1024; }

    // Points the CPU's write path at these hooks.
    void InstallWriteHooks(CpuState& cpu);

    // Told of every changed byte range of the video window B8000h-BFFFFh; the
    // observer must outlive the machine's run.
    void ObserveVideoMemory(VideoMemoryObserver& observer) { videoObserver_ = &observer; }

    // The write path above WriteBoundary.
    void WriteByteHook(uint32_t address, uint8_t value);
    void WriteWordHook(uint32_t address, uint16_t value);
    void BlockWrittenHook(uint32_t lowest, uint32_t highest);

    // Brings the wrap area up to date with the first 64 KB, after host code
    // wrote much of it directly (the ROM build, a loaded program).
    void RefreshWrapMirror();

  private:
    bool Stored(uint32_t address) const;

    uint8_t* base_ = nullptr;
    VideoMemoryObserver* videoObserver_;
    uint32_t baseMemoryKb_ = 736;
    uint32_t umbMemoryKb_ = 192;
};

} // namespace vemlo
