// A video subsystem on real guest memory with a headless display, as the
// machine assembles it: display configured for a client size and depth, then
// the adapter initialised (mode 3).
#pragma once

#include "cpu/CpuState.h"
#include "host/MemorySettingsBackend.h"
#include "host/SettingsStore.h"
#include "video/Display.h"
#include "video/ScreenRenderer.h"
#include "video/VideoBios.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace vemlo::test {

// In place of the display: what the renderers tell their output, recorded.
struct RecordingOutput final : VideoOutput {
    bool Shows = true;  // ShowsChanges
    bool Moves = false; // MovesPixels
    std::vector<Rect> Invalidated, Cursors;
    std::vector<std::pair<Rect, int>> Scrolls;
    std::vector<std::pair<Rect, uint16_t>> Fills;
    int ModeSets = 0;

    bool ShowsChanges() const override { return Shows; }
    bool MovesPixels() const override { return Moves; }
    void InvalidateArea(const Rect& r) override { Invalidated.push_back(r); }
    void ScrollArea(const Rect& r, int dy) override { Scrolls.push_back({r, dy}); }
    void FillArea(const Rect& r, uint16_t value) override { Fills.push_back({r, value}); }
    void DrawCursor(const Rect& r) override { Cursors.push_back(r); }
    void OnVideoModeSet() override { ++ModeSets; }
    void OnFullRedraw() override {}
};

// The machine's side of the links: beeps counted, the tick time set by hand.
struct VideoFixture : VideoLinks {
    std::vector<uint8_t> Memory = std::vector<uint8_t>(GUEST_MEMORY_SIZE);
    SettingsStore Settings{std::make_unique<MemorySettingsBackend>()};
    Video State;
    Display Screen;
    CpuState Cpu;
    int Beeps = 0;
    uint32_t Now = 0; // the tick time

    // Settings to store before the start go in through prepare.
    explicit VideoFixture(int clientWidth = 640, int clientHeight = 400, int depth = 8,
                          void (*prepare)(SettingsStore&) = nullptr) {
        if (prepare) prepare(Settings);
        State.Settings = &Settings;
        State.Links = this;
        EXPECT_TRUE(ConfigureDisplay(Screen, State, clientWidth, clientHeight, depth, nullptr));
        EXPECT_TRUE(InitVideo(State, Memory.data()));
    }

    // INT 10h with the given registers; returns the CPU for the results.
    CpuState& Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        Cpu.AX = ax;
        Cpu.BX = bx;
        Cpu.CX = cx;
        Cpu.DX = dx;
        VideoService(State, Cpu);
        return Cpu;
    }

    uint8_t* Vram() { return Memory.data() + 0xB8000; }
    uint8_t Bda(uint32_t offset) const { return Memory[0x400 + offset]; }
    uint16_t BdaWord(uint32_t offset) const {
        return uint16_t(Memory[0x400 + offset] | Memory[0x401 + offset] << 8);
    }
    // A guest store into video memory as the write hook reports it.
    void GuestWrite(uint32_t offset, uint8_t value) {
        Vram()[offset] = value;
        MarkVideoDirty(State, Vram() + offset, 1);
    }
    void Render() { DisplayTick(State, false); }
    uint16_t Pixel(int x, int y) const { return Screen.Surface.Pixel(x, y); }

    void Beep() override { ++Beeps; }
    void InstallRefreshTick() override {}
    uint32_t TickTime() const override { return Now; }
    void ScreenChanged() override {}
};

} // namespace vemlo::test
