/*
 * Passes calls between the machine and the video functions, with the single State as the data they
 * share. The constructor hands this object to the machine and to State, so each side can reach the
 * other through it. InitVideo and InitHostGraphics then register the services, and UseDisplay has
 * to come before ConfigureDisplay for a window to be set up. Guest stores arrive in
 * VideoMemoryChanged, while DisplayTick runs from the refresh callback or from RedrawScreen.
 */
#include "video/VideoComponent.h"

#include "machine/Machine.h"
#include "video/ScreenRenderer.h"
#include "video/VideoBios.h"

namespace vemlo {

namespace {

// The context must be a Video, as the cast is unchecked; InstallRefreshTick passes &State.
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

    machine.Components.Display = this;
    HostGraphics.Links.SetRefreshCallback = [this](RefreshCallback callback) {
        return machine_.SetRefreshCallback(callback);
    };
    AddStateSections();
}

bool VideoComponent::InitHostGraphics(Machine& m) {
    RegisterBiosService(m.Services, HOST_GRAPHICS_TRAP,
                        ServiceOf<&HostGraphicsService::Service>(HostGraphics));
    return HostGraphics.Configured();
}

void VideoComponent::WriteText(Machine&, std::string_view text, uint8_t attribute) {
    WriteBootString(State, text, attribute);
}

void VideoComponent::RedrawScreen(Machine&) {
    DisplayTick(State, true);
}

void VideoComponent::UseDisplay(Display& display, int clientWidth, int clientHeight, int hostDepth,
                                DisplayWindowOps* window) {
    display_ = &display;
    clientWidth_ = clientWidth;
    clientHeight_ = clientHeight;
    hostDepth_ = hostDepth;
    window_ = window;
}

bool VideoComponent::ConfigureDisplay(Machine&) {
    // A headless run counts as success, so no warning appears.
    if (!display_) return true;
    if (vemlo::ConfigureDisplay(*display_, State, clientWidth_, clientHeight_, hostDepth_,
                                window_)) {
        // Host graphics receives the display only once its configuration has succeeded.
        HostGraphics.Init(*display_);
        return true;
    }
    machine_.Ui.ShowMessageBox(DISPLAY_CONFIGURATION_ERROR, "Vemlo-PC", MessageIcon::Warning,
                               MessageButtons::Ok);
    return false;
}

void VideoComponent::CycleZoom(Machine&) {
    if (display_ && display_->Configured) vemlo::CycleZoom(*display_);
}

uint8_t VideoComponent::PortRead(uint16_t port) {
    return VideoPortRead(State, port);
}

void VideoComponent::PortWrite(uint16_t port, uint8_t value) {
    VideoPortWrite(State, port, value);
}

void VideoComponent::VideoMemoryChanged(uint32_t address, uint32_t length) {
    // The observer is registered in the constructor, before InitVideo binds the memory, so a
    // change reported without a base is dropped.
    if (State.Memory) MarkVideoDirty(State, State.Memory + address, length);
}

void VideoComponent::Beep() {
    machine_.Ui.Beep(BEEP_SIMPLE);
}

void VideoComponent::InstallRefreshTick() {
    const RefreshCallback tick{RefreshTick, &State};
    // Repeated mode sets leave an identical callback in place.
    if (machine_.Run.Refresh != tick) machine_.SetRefreshCallback(tick);
}

uint32_t VideoComponent::TickTime() const {
    return machine_.LastTickTime();
}

void VideoComponent::ScreenChanged() {
    machine_.ScreenChanged();
}

bool VideoComponent::InitVideo(Machine&) {
    machine_.Ports.Register(*this, "video adapter", CRTC_INDEX_PORT, STATUS_PORT);
    BiosService video = ServiceOf<VideoService>(State);
    // This service also carries a description of the memory it may store into.
    video.Stores = VideoServiceStores;
    RegisterBiosService(machine_.Services, VIDEO_TRAP, video);
    RegisterBiosService(machine_.Services, READ_PALETTE_TRAP,
                        ServiceOf<ReadPaletteEntryService>(State));
    RegisterBiosService(machine_.Services, WRITE_PALETTE_TRAP,
                        ServiceOf<WritePaletteEntryService>(State));
    // The qualifier is needed because the plain name would find this member function.
    return vemlo::InitVideo(State, machine_.Memory.Base());
}

} // namespace vemlo
