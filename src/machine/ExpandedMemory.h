// Expanded memory behind INT 67h: up to 16 MB of 16 KB pages in host memory,
// shown four at a time in the 64 KB page frame at EE00:0000. Mapping a page
// copies: the page shown is written back to its handle's store and the new one
// copied in. Every guest-supplied handle, page and buffer is bounded here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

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

    struct Mapping {
        int handle = -1; // -1: nothing shown
        uint32_t logicalPage = 0;
    };
    // What a machine state keeps: the counts, every handle's pages and the
    // page maps (the frame itself is guest memory).
    struct HandleRecord {
        bool inUse = false;
        uint32_t pageCount = 0;
        std::vector<uint8_t> pages; // pageCount * EMS_PAGE_SIZE bytes
    };
    struct Record {
        uint32_t totalPages = 0, freePages = 0;
        int32_t freeHandles = 0;
        std::array<HandleRecord, EMS_HANDLE_COUNT> handles;
        std::array<Mapping, 4> current{};
        std::array<std::array<Mapping, 4>, EMS_HANDLE_COUNT> saved{};
    };
    Record Save() const;
    // A load in two steps: the stores are made first (false when the host
    // refuses them; nothing changes), then put in place of the old ones.
    bool PrepareRestore(const Record& record);
    void Restore(const Record& record);
    void DropPrepared() { prepared_ = {}; }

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
    std::array<Store, EMS_HANDLE_COUNT> prepared_;
};

template <class Io> void Transfer(Io& io, ExpandedMemory::Mapping& m) {
    io.Within(m.handle, -1, EMS_HANDLE_COUNT - 1);
    io.Below(m.logicalPage, EMS_MAX_PAGES);
}

template <class Io> void Transfer(Io& io, ExpandedMemory::Record& r) {
    io.Within(r.totalPages, uint32_t(0), EMS_MAX_PAGES);
    io.Within(r.freePages, uint32_t(0), r.totalPages);
    io.Within(r.freeHandles, 0, EMS_HANDLE_COUNT);
    uint32_t pages = 0; // never more in all than the machine could have
    for (ExpandedMemory::HandleRecord& handle : r.handles) {
        io.Value(handle.inUse);
        io.Within(handle.pageCount, uint32_t(0), EMS_MAX_PAGES - pages);
        pages += handle.pageCount;
        if constexpr (Io::READING) handle.pages.resize(size_t(handle.pageCount) * EMS_PAGE_SIZE);
        io.Packed(handle.pages);
    }
    for (ExpandedMemory::Mapping& mapping : r.current) {
        Transfer(io, mapping);
        // A page shown is written back to its store at the next map.
        if constexpr (Io::READING) {
            if (mapping.handle >= 0 &&
                (!r.handles[size_t(mapping.handle)].inUse ||
                 mapping.logicalPage >= r.handles[size_t(mapping.handle)].pageCount))
                io.Fail("a shown expanded-memory page that is not allocated");
        }
    }
    for (auto& map : r.saved) {
        for (ExpandedMemory::Mapping& mapping : map)
            Transfer(io, mapping);
    }
}

} // namespace vemlo
