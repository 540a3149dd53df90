// Expanded memory behind INT 67h: up to 16 MB of 16 KB pages in host memory,
// shown four at a time in the 64 KB page frame at EE00:0000. Mapping a page
// copies: the page shown is written back to its handle's store and the new one
// copied in. Every guest-supplied handle, page and buffer is bounded here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace vemlo {

struct CpuState;

inline constexpr uint16_t EMS_FRAME_SEGMENT = 0xEE00;
inline constexpr uint32_t EMS_PAGE_SIZE = 0x4000;
inline constexpr uint32_t EMS_MAX_PAGES = 1024;
inline constexpr int EMS_HANDLE_COUNT = 256;

class ExpandedMemory {
  public:
    // Part of hardware initialisation; false only when handle 0's store
    // cannot be had. hostPages caps the total (0: ask the host).
    bool Init(uint8_t* guestMemory, uint32_t hostPages = 0);
    // Frees every handle's store; the frame shows nothing afterwards.
    void Release();

    // Returns the EMS status (0 success).
    uint8_t MapPage(int handle, uint32_t logicalPage, int physicalPage);
    // Native service 67h.
    void Service(CpuState& cpu);

    uint32_t TotalPages() const { return totalPages_; }
    uint32_t FreePages() const { return freePages_; }

  private:
    struct FreeStore {
        void operator()(uint8_t* store) const;
    };
    using Store = std::unique_ptr<uint8_t[], FreeStore>;
    struct Handle {
        bool inUse = false;
        uint32_t pageCount = 0;
        Store store;
    };
    struct Mapping {
        int handle = -1; // -1: nothing shown
        uint32_t logicalPage = 0;
    };

    static Store NewStore(uint32_t pages);
    uint8_t* FramePage(int physicalPage) const;
    // Copies a frame page back to the store of the page it shows.
    void WriteBack(int physicalPage);
    uint8_t Allocate(CpuState& cpu);
    uint8_t Deallocate(uint16_t handle);
    uint8_t PageMapFunction(CpuState& cpu);

    uint8_t* memory_ = nullptr;
    uint32_t totalPages_ = 0;
    uint32_t freePages_ = 0;
    int freeHandles_ = EMS_HANDLE_COUNT;
    std::array<Handle, EMS_HANDLE_COUNT> handles_{};
    std::array<Mapping, 4> current_{};
    std::array<std::array<Mapping, 4>, EMS_HANDLE_COUNT> saved_{};
};

} // namespace vemlo
