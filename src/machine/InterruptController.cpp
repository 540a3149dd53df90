/*
 * Keeps the request, in-service and mask registers and moves interrupts through them. RaiseIrq
 * sets a request bit, Choose takes the first deliverable one, marks it in service unless auto-EOI
 * is on and returns its vector, and an end of interrupt clears it again. inServiceStack_ keeps the
 * delivery order that isr_ cannot show, so a non-specific end finds the latest one. Handlers run
 * under the lock and may take it again, as the timer's end handler does, so the lock has to be
 * recursive.
 */
#include "machine/InterruptController.h"

namespace vemlo {

namespace {
constexpr uint8_t INITIAL_IMR = 0xC4; // IRQ 2, 6 and 7 masked
constexpr uint8_t INITIAL_VECTOR_BASE = 0x08;
} // namespace

void InterruptController::Init(IoPortBus& bus) {
    MachineLockGuard guard(lock_);
    irr_.store(0);
    isr_ = 0;
    imr_ = INITIAL_IMR;
    vectorBase_ = INITIAL_VECTOR_BASE;
    inServiceStack_.fill(0);
    stackDepth_ = 0;
    initState_ = READY;
    expectIcw3_ = expectIcw4_ = false;
    readSelect_ = 0;
    autoEoi_ = 0;
    specialMask_ = 0;
    bus.Register(*this, "interrupt controller", PIC_COMMAND_PORT, PIC_DATA_PORT);
}

void InterruptController::RaiseIrq(int irq) {
    {
        MachineLockGuard guard(lock_);
        irr_.fetch_or(uint8_t(1u << (irq & 7)));
    }
    // This guard is released by now, but a caller that already held the lock, as the timer does,
    // still holds it here.
    if (OnRaise) OnRaise();
}

void InterruptController::RegisterIrqAcknowledge(IrqHandler handler, int irq) {
    acknowledgeHandlers_[irq & 7] = std::move(handler);
}

void InterruptController::RegisterIrqEnd(IrqHandler handler, int irq) {
    endHandlers_[irq & 7] = std::move(handler);
}

void InterruptController::EndInterrupt(int irq) {
    MachineLockGuard guard(lock_);
    if (isr_ & (1u << (irq & 7))) EndOfInterrupt(OCW2_EOI);
}

// Scans from IRQ 0 up and stops at a line in service: with IRQ 1 in service, IRQ 0 can still be
// delivered while IRQ 3 waits. Special mask mode lets the scan go past such a line, but a line
// still cannot interrupt itself.
int InterruptController::Choose() {
    MachineLockGuard guard(lock_);
    uint8_t requests = irr_.load() & ~imr_;
    int vector = vectorBase_;
    for (int n = 0; n < 8; ++n, ++vector) {
        uint8_t bit = uint8_t(1u << n);
        if (requests & bit) {
            if (isr_ & bit) return -1;
            // Called only for vectors 08h to 0Fh, so a guest that moves the base to 70h gets none
            // of these calls.
            if (vector >= 0x08 && vector <= 0x0F && acknowledgeHandlers_[vector - 8])
                acknowledgeHandlers_[vector - 8](vector - 8);
            irr_.fetch_and(uint8_t(~bit));
            if (!autoEoi_) {
                isr_ |= bit;
                if (stackDepth_ < inServiceStack_.size()) inServiceStack_[stackDepth_++] = bit;
            }
            return vector & 0xFF;
        }
        if ((isr_ & bit) && !specialMask_) return -1;
    }
    return -1;
}

uint8_t InterruptController::PortRead(uint16_t port) {
    MachineLockGuard guard(lock_);
    if (port == PIC_DATA_PORT) return imr_;
    switch (readSelect_) {
    case 1:
        return isr_;
    case 2:
        return irr_.load();
    default:
        return 0;
    }
}

void InterruptController::PortWrite(uint16_t port, uint8_t value) {
    MachineLockGuard guard(lock_);
    if (port == PIC_COMMAND_PORT)
        WriteCommand(value);
    else
        WriteData(value);
}

void InterruptController::WriteCommand(uint8_t value) {
    if (value & ICW1) {
        // 11h asks for ICW2, ICW3 and ICW4; 13h has the single bit set and leaves out ICW3.
        initState_ = EXPECT_ICW2;
        expectIcw3_ = !(value & ICW1_SINGLE);
        expectIcw4_ = value & ICW1_NEEDS_ICW4;
    } else if (value & OCW3) {
        // 68h turns special mask on, 48h turns it off, and without bit 6 it stays as it was.
        if (value & OCW3_SET_SPECIAL_MASK) specialMask_ = (value & OCW3_SPECIAL_MASK) != 0;
        if (!(value & OCW3_READ_REGISTER))
            readSelect_ = 0;
        else
            readSelect_ = (value & OCW3_READ_ISR) ? 1 : 2;
    } else if ((value & OCW2_EOI) && !(value & OCW2_ROTATE)) {
        EndOfInterrupt(value);
    }
    // Rotation and the other OCW2 commands are not emulated.
}

void InterruptController::EndOfInterrupt(uint8_t value) {
    uint8_t mask = 0;
    if (value & OCW2_SPECIFIC) {
        mask = uint8_t(1u << (value & OCW2_LEVEL));
        if (stackDepth_ > 0) --stackDepth_;
    } else if (stackDepth_ > 0) {
        mask = inServiceStack_[--stackDepth_];
    }
    // The handler runs while the in-service bit is still set, so a request it raises on the same
    // line stands but is not delivered until the bit is cleared below. A non-specific end with an
    // empty stack has mask 0 and calls no handler.
    for (int n = 0; n < 8; ++n) {
        if (mask == (1u << n) && endHandlers_[n]) endHandlers_[n](n);
    }
    isr_ &= uint8_t(~mask);
}

void InterruptController::WriteData(uint8_t value) {
    switch (initState_) {
    case EXPECT_ICW2:
        vectorBase_ = value;
        initState_ = expectIcw3_ ? EXPECT_ICW3 : expectIcw4_ ? EXPECT_ICW4 : READY;
        break;
    case EXPECT_ICW3:
        initState_ = expectIcw4_ ? EXPECT_ICW4 : READY;
        break;
    case EXPECT_ICW4:
        autoEoi_ = (value & ICW4_AUTO_EOI) != 0;
        initState_ = READY;
        break;
    default:
        imr_ = value;
        break;
    }
}

InterruptController::Record InterruptController::Save() const {
    // The values follow the order of Record's fields, so a new field needs the same place in both.
    return {irr_.load(),
            isr_,
            imr_,
            vectorBase_,
            inServiceStack_,
            stackDepth_,
            initState_,
            expectIcw3_,
            expectIcw4_,
            readSelect_,
            uint8_t(autoEoi_),
            uint8_t(specialMask_)};
}

void InterruptController::Restore(const Record& r) {
    irr_.store(r.irr);
    isr_ = r.isr;
    imr_ = r.imr;
    vectorBase_ = r.vectorBase;
    inServiceStack_ = r.inServiceStack;
    stackDepth_ = r.stackDepth;
    initState_ = r.initState;
    expectIcw3_ = r.expectIcw3;
    expectIcw4_ = r.expectIcw4;
    readSelect_ = r.readSelect;
    autoEoi_ = r.autoEoi;
    specialMask_ = r.specialMask;
}

} // namespace vemlo
