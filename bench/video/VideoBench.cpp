// Rendering costs on this machine: a full redraw of an 80x25 text page, one
// line of BIOS scrolling (INT 10h AH=06h over the whole screen, then the
// flush that draws it) and a full redraw of each graphics mode, at surface
// depths 2, 4 and 8 in the main frame's 640x400 client area. Times are per
// operation (the benchmark reports microseconds).
#include "cpu/CpuState.h"
#include "host/MemorySettingsBackend.h"
#include "host/SettingsStore.h"
#include "video/Display.h"
#include "video/ScreenRenderer.h"
#include "video/VideoBios.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace vemlo {
namespace {

struct Bench {
    std::vector<uint8_t> Memory = std::vector<uint8_t>(GUEST_MEMORY_SIZE);
    SettingsStore Settings{std::make_unique<MemorySettingsBackend>()};
    Video State;
    Display Screen;
    CpuState Cpu;

    Bench(int depth, uint8_t mode, bool accelerated = false) {
        Settings.WriteInt("Display", "UseGDIAcceleration", accelerated ? 1 : 0);
        State.Settings = &Settings;
        if (!ConfigureDisplay(Screen, State, 640, 400, depth, nullptr) ||
            !InitVideo(State, Memory.data()))
            std::abort();
        Int10(mode);
        // A busy screen: every cell a different character and colour.
        uint8_t* v = Memory.data() + 0xB8000;
        for (uint32_t i = 0; i < 0x4000; ++i)
            v[i] = uint8_t(i * 7 + (i >> 8));
        DisplayTick(State, true);
    }
    void Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        Cpu.AX = ax, Cpu.BX = bx, Cpu.CX = cx, Cpu.DX = dx;
        VideoService(State, Cpu);
    }
};

void FullTextRedraw(benchmark::State& state) {
    Bench b(int(state.range(0)), 3);
    for (auto _ : state) {
        b.State.Adapter.FullRedrawPending = true;
        FlushVideoUpdates(b.State);
        benchmark::ClobberMemory();
    }
}

// accelerated = 1: "UseGDIAcceleration", the surface is moved instead of redrawn.
void OneLineScroll(benchmark::State& state) {
    Bench b(int(state.range(0)), 3, state.range(1) != 0);
    for (auto _ : state) {
        b.Int10(0x0601, 0x0700, 0x0000, 0x184F);
        FlushVideoUpdates(b.State);
        benchmark::ClobberMemory();
    }
}

void FullGraphicsRedraw(benchmark::State& state) {
    Bench b(int(state.range(0)), uint8_t(state.range(1)));
    for (auto _ : state) {
        b.State.Adapter.FullRedrawPending = true;
        FlushVideoUpdates(b.State);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(FullTextRedraw)->ArgName("depth")->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(OneLineScroll)
    ->ArgNames({"depth", "accelerated"})
    ->ArgsProduct({{2, 4, 8}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FullGraphicsRedraw)
    ->ArgNames({"depth", "mode"})
    ->ArgsProduct({{2, 4, 8}, {4, 6}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vemlo

BENCHMARK_MAIN();
