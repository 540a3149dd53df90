/*
 * Answers the guest's INT 67h calls by keeping each handle's pages in a host store and copying 16
 * KB pages between the stores and the page frame in guest memory. Service picks the function from
 * AH, and the mapping functions go through MapPage, which keeps current_ in step with the frame.
 * While a page is shown, the frame holds its newest data and the store may lag until WriteBack.
 * Init must run before any mapping, since it sets the guest memory pointer and fills handle 0. A
 * load calls Restore only after PrepareRestore has succeeded.
 */
#include "machine/ExpandedMemory.h"

#include "cpu/CpuState.h"
#include "host/HostMemory.h"
#include "machine/GuestMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vemlo {

namespace {

constexpr uint8_t EMS_OK = 0x00;
constexpr uint8_t EMS_NO_STORE = 0x81;
constexpr uint8_t EMS_BAD_HANDLE = 0x83;
constexpr uint8_t EMS_BAD_FUNCTION = 0x84;
constexpr uint8_t EMS_NO_HANDLE = 0x85;
constexpr uint8_t EMS_MORE_THAN_TOTAL = 0x87;
constexpr uint8_t EMS_MORE_THAN_FREE = 0x88;
constexpr uint8_t EMS_ZERO_PAGES = 0x89;
constexpr uint8_t EMS_BAD_LOGICAL_PAGE = 0x8A;
constexpr uint8_t EMS_BAD_PHYSICAL_PAGE = 0x8B;
constexpr uint8_t EMS_VERSION = 0x32;
constexpr uint8_t EMS_PAGE_MAP_SIZE = 0x10;
constexpr int FRAME_PAGES = 4;

uint32_t HostAvailablePages() {
    // The minimum is taken in 64 bits, before the narrowing: 1 GB available gives 65536 pages, cut
    // to 1024.
    return uint32_t(std::min<uint64_t>(HostAvailableMemory() / EMS_PAGE_SIZE, EMS_MAX_PAGES));
}

// Guest buffers are addressed within their segment, so every byte stays
// inside the guest block whatever the registers hold.
void PutWord(CpuState& cpu, uint16_t segment, uint16_t offset, uint16_t value) {
    WriteByte(cpu, Linear(segment, offset), uint8_t(value));
    // The offset wraps within the segment: a word at FFFFh puts its high byte at offset 0.
    WriteByte(cpu, Linear(segment, uint16_t(offset + 1)), uint8_t(value >> 8));
}

uint16_t GetWord(const CpuState& cpu, uint16_t segment, uint16_t offset) {
    return uint16_t(ReadByte(cpu, Linear(segment, offset)) |
                    ReadByte(cpu, Linear(segment, uint16_t(offset + 1))) << 8);
}

} // namespace

void ExpandedMemory::FreeStore::operator()(uint8_t* store) const {
    // Stores come from calloc in NewStore, so they must go back through free, not delete[].
    std::free(store);
}

ExpandedMemory::Store ExpandedMemory::NewStore(uint32_t pages) {
    // Zeroed, and for large stores committed by the host only as pages are touched.
    return Store(static_cast<uint8_t*>(std::calloc(pages, EMS_PAGE_SIZE)));
}

bool ExpandedMemory::Init(uint8_t* guestMemory, uint32_t hostPages) {
    Release();
    memory_ = guestMemory;
    totalPages_ = std::min(hostPages != 0 ? hostPages : HostAvailablePages(), EMS_MAX_PAGES);
    freeHandles_ = EMS_HANDLE_COUNT;
    for (auto& map : saved_)
        map.fill(Mapping{0, 0});
    current_.fill(Mapping{});
    Handle& zero = handles_[0];
    zero.store = NewStore(FRAME_PAGES);
    if (!zero.store) return false;
    zero.inUse = true;
    zero.pageCount = FRAME_PAGES;
    // Handle 0's four pages come out of the total: 1024 leaves 1020 free. A total of 4 or less
    // leaves 0 rather than wrapping below it.
    freePages_ = totalPages_ > FRAME_PAGES ? totalPages_ - FRAME_PAGES : 0;
    for (int page = 0; page < FRAME_PAGES; ++page)
        MapPage(0, uint32_t(page), page);
    return true;
}

void ExpandedMemory::Release() {
    for (Handle& handle : handles_)
        handle = Handle{};
    current_.fill(Mapping{});
}

uint8_t* ExpandedMemory::FramePage(int physicalPage) const {
    // physicalPage is not checked here; callers keep it to 0 to 3. Page 3 starts 3 * 4000h = C000h
    // into the frame.
    return memory_ + EMS_FRAME_START + uint32_t(physicalPage) * EMS_PAGE_SIZE;
}

void ExpandedMemory::WriteBack(int physicalPage) {
    // Handle 0's pages are never written back: changes to them are lost.
    const Mapping& shown = current_[physicalPage];
    if (shown.handle > 0 && handles_[shown.handle].inUse)
        std::memcpy(handles_[shown.handle].store.get() + shown.logicalPage * EMS_PAGE_SIZE,
                    FramePage(physicalPage), EMS_PAGE_SIZE);
}

// Shows a handle's page in a frame page: the outgoing page is saved, the incoming one copied over
// it, and current_ changed last, because WriteBack needs the old entry. A refusal comes before the
// frame or the map is touched.
uint8_t ExpandedMemory::MapPage(int handle, uint32_t logicalPage, int physicalPage) {
    if (handle < 0 || handle >= EMS_HANDLE_COUNT) return EMS_BAD_HANDLE;
    const Handle& wanted = handles_[handle];
    if (!wanted.inUse || logicalPage >= wanted.pageCount) return EMS_BAD_LOGICAL_PAGE;
    Mapping& shown = current_[physicalPage];
    bool same = shown.handle == handle && shown.logicalPage == logicalPage;
    // A page already in place is left alone: its frame copy may be newer than the store, and
    // copying would undo the guest's writes.
    if (!same) {
        WriteBack(physicalPage);
        // The page may be shown in another physical page, newer than its
        // store: bring the store up to date first, or the copy taken here
        // would be stale and later overwrite the newer data.
        for (int other = 0; other < 4; ++other) {
            const Mapping& m = current_[other];
            if (other != physicalPage && m.handle == handle && m.logicalPage == logicalPage)
                WriteBack(other);
        }
        std::memcpy(FramePage(physicalPage), wanted.store.get() + logicalPage * EMS_PAGE_SIZE,
                    EMS_PAGE_SIZE);
    }
    shown = Mapping{handle, logicalPage};
    return EMS_OK;
}

uint8_t ExpandedMemory::Allocate(CpuState& cpu) {
    uint32_t count = cpu.BX;
    if (count > totalPages_) return EMS_MORE_THAN_TOTAL;
    if (count > freePages_) return EMS_MORE_THAN_FREE;
    if (count == 0) return EMS_ZERO_PAGES;
    int handle = 1;
    while (handle < EMS_HANDLE_COUNT && handles_[handle].inUse)
        ++handle;
    if (handle == EMS_HANDLE_COUNT) return EMS_NO_HANDLE;
    Handle& h = handles_[handle];
    h.store = NewStore(count);
    // The counts change only once the store exists, so a refusal here leaves nothing to undo.
    if (!h.store) return EMS_NO_STORE;
    h.inUse = true;
    h.pageCount = count;
    freePages_ -= count;
    --freeHandles_;
    cpu.DX = uint16_t(handle);
    return EMS_OK;
}

uint8_t ExpandedMemory::Deallocate(uint16_t handle) {
    if (handle == 0 || handle >= EMS_HANDLE_COUNT || !handles_[handle].inUse) return EMS_BAD_HANDLE;
    // A frame page that showed the handle shows nothing now; its store is gone.
    for (Mapping& shown : current_) {
        // Otherwise a later handle given the same number would get the old frame contents written
        // into its store.
        if (shown.handle == handle) shown = Mapping{};
    }
    // Must come before the handle is cleared, which zeroes pageCount.
    freePages_ += handles_[handle].pageCount;
    handles_[handle] = Handle{};
    ++freeHandles_;
    return EMS_OK;
}

// AL picks store (0), set (1), both (2) or size (3). Each frame page takes two words, logical page
// then handle, so page 2 lies 8 bytes into the guest's buffer.
uint8_t ExpandedMemory::PageMapFunction(CpuState& cpu) {
    uint8_t sub = cpu.AL();
    if (sub == 3) {
        cpu.AL() = EMS_PAGE_MAP_SIZE;
        return EMS_OK;
    }
    if (sub > 2) return EMS_BAD_FUNCTION;
    // For 2 the old map is stored before the new one is set; the reverse order would store the new
    // one.
    if (sub == 0 || sub == 2) {
        for (int page = 0; page < FRAME_PAGES; ++page) {
            uint16_t at = uint16_t(cpu.DI + page * 4);
            PutWord(cpu, cpu.ES(), at, uint16_t(current_[page].logicalPage));
            PutWord(cpu, cpu.ES(), uint16_t(at + 2), uint16_t(current_[page].handle));
        }
    }
    uint8_t status = EMS_OK;
    if (sub == 1 || sub == 2) {
        for (int page = 0; page < FRAME_PAGES; ++page) {
            uint16_t at = uint16_t(cpu.SI + page * 4);
            uint16_t logical = GetWord(cpu, cpu.DS(), at);
            uint16_t handle = GetWord(cpu, cpu.DS(), uint16_t(at + 2));
            status = MapPage(handle, logical, page);
        }
    }
    return status;
}

void ExpandedMemory::Service(CpuState& cpu) {
    uint8_t status = EMS_OK;
    switch (cpu.AH()) {
    case 0x40:
        break;
    case 0x41:
        cpu.BX = EMS_FRAME_SEGMENT;
        break;
    case 0x42:
        cpu.BX = uint16_t(freePages_);
        cpu.DX = uint16_t(totalPages_);
        break;
    case 0x43:
        status = Allocate(cpu);
        break;
    case 0x44:
        // MapPage indexes current_ with the physical page unchecked, so AL is bounded first.
        status = cpu.AL() > 3 ? EMS_BAD_PHYSICAL_PAGE : MapPage(cpu.DX, cpu.BX, cpu.AL());
        break;
    case 0x45:
        status = Deallocate(cpu.DX);
        break;
    case 0x46:
        cpu.AL() = EMS_VERSION;
        break;
    case 0x47:
        if (cpu.DX >= EMS_HANDLE_COUNT)
            status = EMS_BAD_HANDLE;
        else
            saved_[cpu.DX] = current_;
        break;
    case 0x48:
        if (cpu.DX >= EMS_HANDLE_COUNT) {
            status = EMS_BAD_HANDLE;
            break;
        }
        // Stops at the first page MapPage refuses; the frame pages after it keep what they showed.
        for (int page = 0; page < FRAME_PAGES && status == EMS_OK; ++page) {
            const Mapping& map = saved_[cpu.DX][page];
            status = MapPage(map.handle, map.logicalPage, page);
        }
        break;
    case 0x4B:
        cpu.BX = uint16_t(EMS_HANDLE_COUNT - freeHandles_);
        break;
    case 0x4C:
        if (cpu.DX >= EMS_HANDLE_COUNT)
            status = EMS_BAD_HANDLE;
        else
            cpu.BX = uint16_t(handles_[cpu.DX].pageCount);
        break;
    case 0x4D: {
        uint16_t at = cpu.DI;
        // Each entry is two words, handle then page count. Handle 0 is left out here and was never
        // taken off freeHandles_, so the list and the count in BX agree.
        for (int handle = 1; handle < EMS_HANDLE_COUNT; ++handle) {
            if (!handles_[handle].inUse) continue;
            PutWord(cpu, cpu.ES(), at, uint16_t(handle));
            PutWord(cpu, cpu.ES(), uint16_t(at + 2), uint16_t(handles_[handle].pageCount));
            at = uint16_t(at + 4);
        }
        cpu.BX = uint16_t(EMS_HANDLE_COUNT - freeHandles_);
        break;
    }
    case 0x4E:
        status = PageMapFunction(cpu);
        break;
    default:
        status = EMS_BAD_FUNCTION;
        break;
    }
    cpu.AH() = status;
}

ExpandedMemory::Record ExpandedMemory::Save() const {
    Record record;
    record.totalPages = totalPages_;
    record.freePages = freePages_;
    record.freeHandles = freeHandles_;
    for (size_t i = 0; i < handles_.size(); ++i) {
        const Handle& handle = handles_[i];
        HandleRecord& saved = record.handles[i];
        saved.inUse = handle.inUse;
        if (!handle.inUse || !handle.store) continue;
        saved.pageCount = handle.pageCount;
        // The store is copied as it stands, without the newer data of a page being shown; that
        // lies in the frame, and the saved current map lets a later WriteBack collect it after a
        // load.
        saved.pages.assign(handle.store.get(),
                           handle.store.get() + size_t(handle.pageCount) * EMS_PAGE_SIZE);
    }
    record.current = current_;
    record.saved = saved_;
    return record;
}

bool ExpandedMemory::PrepareRestore(const Record& record) {
    DropPrepared();
    for (size_t i = 0; i < prepared_.size(); ++i) {
        const HandleRecord& saved = record.handles[i];
        if (!saved.inUse || saved.pageCount == 0) continue;
        prepared_[i] = NewStore(saved.pageCount);
        if (!prepared_[i]) {
            DropPrepared();
            return false;
        }
        // pages must hold no more than pageCount * EMS_PAGE_SIZE bytes, the size of the store just
        // made.
        std::memcpy(prepared_[i].get(), saved.pages.data(), saved.pages.size());
    }
    return true;
}

void ExpandedMemory::Restore(const Record& record) {
    for (size_t i = 0; i < handles_.size(); ++i) {
        handles_[i].inUse = record.handles[i].inUse;
        handles_[i].pageCount = record.handles[i].pageCount;
        // The move frees the old store and empties prepared_. Without a successful PrepareRestore
        // for the same record, handles in use would be left with no store.
        handles_[i].store = std::move(prepared_[i]);
    }
    totalPages_ = record.totalPages;
    freePages_ = record.freePages;
    freeHandles_ = record.freeHandles;
    current_ = record.current;
    saved_ = record.saved;
}

} // namespace vemlo
