/*
 * Holds the guest's memory block and carries out the stores that reach the write hooks.
 * InstallWriteHooks gives the CPU three plain functions, which cast the context back to this
 * object and call the matching member. The byte and word hooks store into the block, while the
 * block hook gets only bounds and passes them on. Reserve must have succeeded before a hook runs,
 * as base_ is used unchecked.
 */
#include "machine/GuestMemory.h"

#include "cpu/CpuState.h"
#include "host/HostMemory.h"

namespace vemlo {

namespace {

void ByteHook(void* context, uint32_t linear, uint8_t value) {
    static_cast<GuestMemory*>(context)->WriteByteHook(linear, value);
}
void WordHook(void* context, uint32_t linear, uint16_t value) {
    static_cast<GuestMemory*>(context)->WriteWordHook(linear, value);
}
void BlockHook(void* context, uint32_t lowest, uint32_t highest) {
    static_cast<GuestMemory*>(context)->BlockWrittenHook(lowest, highest);
}

// Stands in until the video subsystem observes the window.
class NoVideoObserver final : public VideoMemoryObserver {
  public:
    void VideoMemoryChanged(uint32_t, uint32_t) override {}
};

NoVideoObserver noVideoObserver;

bool InVideoWindow(uint32_t address) {
    return address >= VIDEO_WINDOW_START && address < VIDEO_WINDOW_END;
}

} // namespace

// The observer is set from the start, so the hooks call it without a null test.
GuestMemory::GuestMemory() : videoObserver_(&noVideoObserver) {}

GuestMemory::~GuestMemory() {
    Release();
}

bool GuestMemory::Reserve(uint32_t baseMemoryKb, uint32_t umbMemoryKb) {
    baseMemoryKb_ = baseMemoryKb;
    umbMemoryKb_ = umbMemoryKb;
    // A second call changes the sizes but keeps the block and its contents.
    if (!base_) base_ = ReserveHostBlock(GUEST_MEMORY_SIZE);
    return base_ != nullptr;
}

void GuestMemory::Zero() {
    ZeroHostBlock(base_, GUEST_MEMORY_SIZE);
}

void GuestMemory::Release() {
    ReleaseHostBlock(base_, GUEST_MEMORY_SIZE);
    base_ = nullptr;
}

void GuestMemory::InstallWriteHooks(CpuState& cpu) {
    cpu.Hooks.Byte = ByteHook;
    cpu.Hooks.Word = WordHook;
    cpu.Hooks.Block = BlockHook;
    cpu.Hooks.Context = this;
    // With the default 736 KB this is B8000h, where the video window starts. If Reserve changes
    // the size later, the hooks must be installed again.
    cpu.WriteBoundary = WriteBoundary();
}

// The ranges may overlap: the default 192 KB of upper memory ends at F0000h, past the frame's
// start at EE000h, so together they keep C0000h to FDFFFh.
bool GuestMemory::Stored(uint32_t address) const {
    // The whole expanded-memory frame takes ordinary stores, so data written to
    // any of its four pages survives until the page is mapped away.
    return (address >= UPPER_MEMORY_START && address < UpperMemoryEnd()) ||
           (address >= EMS_FRAME_START && address < EMS_FRAME_END);
}

void GuestMemory::WriteByteHook(uint32_t address, uint8_t value) {
    if (InVideoWindow(address)) {
        base_[address] = value;
        videoObserver_->VideoMemoryChanged(address, 1);
    } else if (Stored(address)) {
        base_[address] = value;
    } else if (address >= ONE_MB && address < GUEST_MEMORY_SIZE) {
        StoreMirrored(base_, address, value);
    }
}

void GuestMemory::WriteWordHook(uint32_t address, uint16_t value) {
    // Decided by the low byte's address; the high byte goes where it falls.
    uint8_t low = uint8_t(value), high = uint8_t(value >> 8);
    // A word at the block's last byte is dropped whole, because its high byte would lie outside.
    if (address + 1 >= GUEST_MEMORY_SIZE) return;
    if (InVideoWindow(address)) {
        base_[address] = low;
        base_[address + 1] = high;
        videoObserver_->VideoMemoryChanged(address, 2);
    } else if (Stored(address)) {
        base_[address] = low;
        base_[address + 1] = high;
    } else if (address >= ONE_MB) {
        StoreMirrored(base_, address, low);
        StoreMirrored(base_, address + 1, high);
    }
}

void GuestMemory::BlockWrittenHook(uint32_t lowest, uint32_t highest) {
    if (InVideoWindow(lowest) || InVideoWindow(highest)) {
        // highest is inclusive, hence the + 1: B8000h to B8003h is four bytes.
        videoObserver_->VideoMemoryChanged(lowest, highest - lowest + 1);
        return;
    }
    MirrorDown(base_, lowest, highest);
}

void GuestMemory::RefreshWrapMirror() {
    MirrorUp(base_, 0, WRAP_AREA_SIZE - 1);
}

} // namespace vemlo
