// Random instruction streams over random registers and memory, built with the
// address and undefined-behaviour sanitizers: whatever the guest does, the
// core stays inside its guest block and its own record. VEMLO_FUZZ_STEPS sets
// a longer run.
#include "cpu/CpuState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace vemlo::test {
namespace {

struct Observer {
    uint64_t hookCalls = 0;
    bool outOfRange = false;
    uint32_t boundary = 0;
};

void CheckByte(void* c, uint32_t linear, uint8_t) {
    auto* o = static_cast<Observer*>(c);
    ++o->hookCalls;
    if (linear >= GUEST_MEMORY_SIZE || linear < o->boundary) o->outOfRange = true;
}
void CheckWord(void* c, uint32_t linear, uint16_t) {
    auto* o = static_cast<Observer*>(c);
    ++o->hookCalls;
    if (linear + 1 >= GUEST_MEMORY_SIZE || linear < o->boundary) o->outOfRange = true;
}
void CheckBlock(void* c, uint32_t lo, uint32_t hi) {
    auto* o = static_cast<Observer*>(c);
    ++o->hookCalls;
    if (lo > hi || hi >= GUEST_MEMORY_SIZE) o->outOfRange = true;
}
uint8_t ReadPort(void*, uint16_t port) {
    return uint8_t(port * 37);
}
void WritePort(void*, uint16_t, uint8_t) {}

TEST(CpuFuzz, RandomStreamsStayInsideTheGuestBlock) {
    uint64_t steps = 5'000'000;
    if (const char* s = std::getenv("VEMLO_FUZZ_STEPS")) steps = std::strtoull(s, nullptr, 10);
    std::mt19937_64 rng(0xC0FFEE);
    // Exactly the block, so that any access past it is a sanitizer finding.
    auto memory = std::make_unique<uint8_t[]>(GUEST_MEMORY_SIZE);
    auto cpu = std::make_unique<CpuState>();
    Observer observer;
    BiosServiceTable services{};
    services[0x13] = {[](void*, CpuState& c) { SetSegment(c, SEG_DS, uint16_t(c.AX)); }, nullptr};
    services[0xF4] = {[](void*, CpuState& c) { ReturnFromServiceInterrupt(c); }, nullptr};

    uint64_t done = 0;
    while (done < steps) {
        // A fresh machine: random memory (with a dense sprinkling of prefixes,
        // string instructions and traps), random registers and flags.
        for (uint32_t i = 0; i < GUEST_MEMORY_SIZE; i += 8) {
            const uint64_t r = rng();
            std::memcpy(&memory[i], &r, 8);
        }
        InitCpu(*cpu, memory.get(), 64 + uint32_t(rng() % 673));
        observer.boundary = cpu->WriteBoundary;
        cpu->Hooks = {CheckByte, CheckWord, CheckBlock, &observer};
        cpu->Ports = {ReadPort, WritePort, nullptr};
        cpu->Services = &services;
        for (uint16_t& w : cpu->Words)
            w = uint16_t(rng());
        for (int s = 0; s < 4; ++s)
            SetSegment(*cpu, SegmentIndex(s), uint16_t(rng()));
        cpu->IP = uint16_t(rng());
        LoadFlagsWord(*cpu, uint16_t(rng()));
        for (int k = 0; k < 64; ++k) {
            static const uint8_t special[] = {0x26, 0x2E, 0x36, 0x3E, 0xF2, 0xF3, 0xF1,
                                              0x9D, 0xCF, 0xA5, 0xAB, 0xA7, 0xAF, 0xC8};
            const uint32_t at = Linear(cpu->CS(), uint16_t(cpu->IP + rng() % 512));
            memory[at] = special[rng() % sizeof special];
            if (memory[at] == 0xF1) {
                memory[at + 1] = 0x91, memory[at + 2] = 0x14, memory[at + 3] = uint8_t(rng());
            }
        }
        // Every other machine runs through the chained Run path, 16 steps at a time.
        const bool chained = rng() & 1;
        for (int i = 0; i < 20000 && done < steps; ++i, ++done) {
            if (cpu->Halted) EnterInterrupt(*cpu, uint8_t(rng()));
            if (chained) {
                vemlo::Run(*cpu, 16);
                done += 15;
            } else {
                Step(*cpu);
            }
            ASSERT_EQ(cpu->PrefixDepth, 0u);
            ASSERT_EQ(cpu->SingleStepping, 0u);
            ASSERT_LT(cpu->LazyKind, 17u);
            // The bases always follow the segment registers between steps.
            ASSERT_EQ(cpu->DataBase, memory.get() + (uint32_t(cpu->DS()) << 4));
            ASSERT_EQ(cpu->StackDataBase, memory.get() + (uint32_t(cpu->SS()) << 4));
            ASSERT_EQ(cpu->CodeBase, memory.get() + (uint32_t(cpu->CS()) << 4));
        }
        ASSERT_FALSE(observer.outOfRange);
    }
    EXPECT_GT(observer.hookCalls, 0u);
}

} // namespace
} // namespace vemlo::test
