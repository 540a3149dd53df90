// An 8259-style interrupt controller on ports 20h and 21h: eight request
// lines, IRQ 0 the highest priority. Devices raise requests from any thread;
// the run loop asks for the vector to take at its delivery point.
#pragma once

#include "machine/IoPortBus.h"
#include "machine/MachineLock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

namespace vemlo {

using IrqHandler = std::function<void(int irq)>;

inline constexpr uint16_t PIC_COMMAND_PORT = 0x20; // ICW1, OCW2, OCW3; reads IRR or ISR
inline constexpr uint16_t PIC_DATA_PORT = 0x21;    // ICW2-ICW4, then the mask register

// Command-port bytes. ICW1 has bit 4 set; otherwise bit 3 tells OCW3 from OCW2.
inline constexpr uint8_t ICW1 = 0x10;
inline constexpr uint8_t ICW1_SINGLE = 0x02; // no ICW3 follows
inline constexpr uint8_t ICW1_NEEDS_ICW4 = 0x01;
inline constexpr uint8_t ICW4_AUTO_EOI = 0x02;
inline constexpr uint8_t OCW3 = 0x08;
inline constexpr uint8_t OCW3_SET_SPECIAL_MASK = 0x40; // bit 5 then turns special mask on or off
inline constexpr uint8_t OCW3_SPECIAL_MASK = 0x20;
inline constexpr uint8_t OCW3_READ_REGISTER = 0x02; // bit 0 then selects ISR (1) or IRR (0)
inline constexpr uint8_t OCW3_READ_ISR = 0x01;
inline constexpr uint8_t OCW2_EOI = 0x20;
inline constexpr uint8_t OCW2_SPECIFIC = 0x40; // the level in bits 0-2
inline constexpr uint8_t OCW2_ROTATE = 0x80;
inline constexpr uint8_t OCW2_LEVEL = 0x07;

class InterruptController final : public PortDevice {
  public:
    explicit InterruptController(MachineLock& lock) : lock_(lock) {}

    // Initial register values and the ports 20h, 21h.
    void Init(IoPortBus& bus);
    // At every hardware initialisation; the acknowledge handlers are only
    // ever overwritten.
    void ClearIrqEndHandlers() { endHandlers_.fill(nullptr); }

    // Callable from any thread; stays requested until delivered.
    void RaiseIrq(int irq);
    void RegisterIrqAcknowledge(IrqHandler handler, int irq);
    void RegisterIrqEnd(IrqHandler handler, int irq);
    // A native service's end of interrupt: when irq is in service, the
    // non-specific end-of-interrupt that a guest handler would send to port
    // 20h. The port's read selection is left as the guest set it.
    void EndInterrupt(int irq);

    // Read without the lock by the run loop: is anything requested at all?
    bool HasRequest() const { return irr_.load(std::memory_order_relaxed) != 0; }
    // Under the lock: the vector of the highest-priority deliverable request,
    // now moved to in-service; -1 when nothing can be delivered.
    int Choose();

    uint8_t PortRead(uint16_t port) override;
    void PortWrite(uint16_t port, uint8_t value) override;

    // Observers for tests and the debugger view.
    uint8_t Irr() const { return irr_.load(std::memory_order_relaxed); }
    uint8_t Isr() const { return isr_; }
    uint8_t Imr() const { return imr_; }
    uint8_t VectorBase() const { return vectorBase_; }

    MachineLock& Lock() const { return lock_; }

    // Woken whenever a request is raised, so an idle run loop can stop waiting.
    std::function<void()> OnRaise;

    // What a machine state keeps (under the lock); the handlers stay.
    struct Record {
        uint8_t irr = 0, isr = 0, imr = 0, vectorBase = 0;
        std::array<uint8_t, 8> inServiceStack{};
        uint8_t stackDepth = 0, initState = 0;
        bool expectIcw3 = false, expectIcw4 = false;
        uint8_t readSelect = 0;
        uint8_t autoEoi = 0, specialMask = 0;
    };
    Record Save() const;
    void Restore(const Record& record);

  private:
    enum InitState : uint8_t { READY, EXPECT_ICW2, EXPECT_ICW3, EXPECT_ICW4 };

    void WriteCommand(uint8_t value);
    void WriteData(uint8_t value);
    void EndOfInterrupt(uint8_t value);

    MachineLock& lock_;
    std::atomic<uint8_t> irr_{0};
    uint8_t isr_ = 0;
    uint8_t imr_ = 0xC4;
    uint8_t vectorBase_ = 0x08;
    std::array<uint8_t, 8> inServiceStack_{};
    uint8_t stackDepth_ = 0;
    uint8_t initState_ = READY;
    bool expectIcw3_ = false;
    bool expectIcw4_ = false;
    uint8_t readSelect_ = 0;
    uint32_t autoEoi_ = 0;
    uint32_t specialMask_ = 0;
    std::array<IrqHandler, 8> acknowledgeHandlers_{};
    std::array<IrqHandler, 8> endHandlers_{};
};

template <class Io> void Transfer(Io& io, InterruptController::Record& r) {
    io.Value(r.irr);
    io.Value(r.isr);
    io.Value(r.imr);
    io.Value(r.vectorBase);
    io.Values(r.inServiceStack);
    io.Below(r.stackDepth, uint8_t(r.inServiceStack.size() + 1));
    io.Below(r.initState, uint8_t(4));
    io.Value(r.expectIcw3);
    io.Value(r.expectIcw4);
    io.Value(r.readSelect);
    io.Below(r.autoEoi, uint8_t(2));
    io.Below(r.specialMask, uint8_t(2));
}

} // namespace vemlo
