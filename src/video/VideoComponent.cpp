#include "video/VideoComponent.h"

#include "machine/Machine.h"
#include "video/ScreenRenderer.h"
#include "video/VideoBios.h"

namespace vemlo {

namespace {

void RefreshTick(void* context, int force) {
    DisplayTick(*static_cast<Video*>(context), force != 0);
}

} // namespace

VideoComponent::VideoComponent(Machine& machine) : machine_(machine) {
    Video& v = State;
    v.Settings = &machine.Settings;
    v.Lock = &machine.Lock;
    v.Links = this;
    machine.Memory.ObserveVideoMemory(*this);

    ComponentHooks& hooks = machine.Components;
    hooks.InitVideo = [this](Machine&) { return Init(); };
    HostGraphics.Links.SetRefreshCallback = [this](RefreshCallback callback) {
        return machine_.SetRefreshCallback(callback);
    };
    hooks.InitHostGraphics = [this](Machine& m) {
        RegisterBiosService(m.Services, HOST_GRAPHICS_TRAP,
                            ServiceOf<&HostGraphicsService::Service>(HostGraphics));
        return HostGraphics.Configured();
    };
    hooks.WriteText = [this](Machine&, std::string_view text, uint8_t attribute) {
        WriteBootString(State, text, attribute);
    };
    hooks.RedrawScreen = [this](Machine&) { DisplayTick(State, true); };
    AddStateSections();
}

void VideoComponent::UseDisplay(Display& display, int clientWidth, int clientHeight, int hostDepth,
                                DisplayWindowOps* window) {
    machine_.Components.ConfigureDisplay = [this, &display, clientWidth, clientHeight, hostDepth,
                                            window](Machine&) {
        if (ConfigureDisplay(display, State, clientWidth, clientHeight, hostDepth, window)) {
            HostGraphics.Init(display);
            return true;
        }
        machine_.Ui.ShowMessageBox(DISPLAY_CONFIGURATION_ERROR, "Vemlo-PC", MessageIcon::Warning,
                                   MessageButtons::Ok);
        return false;
    };
    machine_.Components.CycleZoom = [&display](Machine&) {
        if (display.Configured) CycleZoom(display);
    };
}

uint8_t VideoComponent::PortRead(uint16_t port) {
    return VideoPortRead(State, port);
}

void VideoComponent::PortWrite(uint16_t port, uint8_t value) {
    VideoPortWrite(State, port, value);
}

void VideoComponent::VideoMemoryChanged(uint32_t address, uint32_t length) {
    if (State.Memory) MarkVideoDirty(State, State.Memory + address, length);
}

void VideoComponent::Beep() {
    machine_.Ui.Beep(BEEP_SIMPLE);
}

void VideoComponent::InstallRefreshTick() {
    const RefreshCallback tick{RefreshTick, &State};
    if (machine_.Run.Refresh != tick) machine_.SetRefreshCallback(tick);
}

uint32_t VideoComponent::TickTime() const {
    return machine_.LastTickTime();
}

void VideoComponent::ScreenChanged() {
    machine_.ScreenChanged();
}

bool VideoComponent::Init() {
    machine_.Ports.Register(*this, "video adapter", CRTC_INDEX_PORT, STATUS_PORT);
    RegisterBiosService(machine_.Services, VIDEO_TRAP, ServiceOf<VideoService>(State));
    RegisterBiosService(machine_.Services, READ_PALETTE_TRAP,
                        ServiceOf<ReadPaletteEntryService>(State));
    RegisterBiosService(machine_.Services, WRITE_PALETTE_TRAP,
                        ServiceOf<WritePaletteEntryService>(State));
    return InitVideo(State, machine_.Memory.Base());
}

} // namespace vemlo
