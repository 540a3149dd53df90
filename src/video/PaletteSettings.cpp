/*
 * Fills the 16-entry map from stored settings laid over defaults, and decides whether it may be
 * edited. Loading starts from the defaults of the depth and only requests a redraw; reloading
 * starts from the current map and draws at once.
 */
#include "video/PaletteSettings.h"

#include "host/SettingsTable.h"
#include "video/ScreenRenderer.h"

namespace vemlo {

namespace {

void ReadStoredEntries(Video& video, const PaletteMap& defaults) {
    for (int n = 0; n < 16; ++n) {
        // An entry with no setting row keeps its default.
        const std::optional<IntSetting> row =
            settings::PalletteSetting(video.Palette.Depth, n, defaults[n]);
        video.Palette.Map[n] = row ? uint16_t(ReadSetting(*video.Settings, *row)) : defaults[n];
    }
}

} // namespace

void LoadPalette(Video& video) {
    const VideoAdapter& a = video.Adapter;
    if (!a.AdapterOwnsScreen || a.Mode > 6) return;
    const int depth = video.Palette.Depth;
    // At depth 8, or without settings, the variant is 0.
    const int variant =
        video.Settings && depth <= 4 ? ReadSetting(*video.Settings, settings::COLOUR[0]) : 0;
    const PaletteMap defaults = DefaultPaletteMap(depth, variant);
    if (video.Settings)
        ReadStoredEntries(video, defaults);
    else
        video.Palette.Map = defaults;
    video.Adapter.FullRedrawPending = true;
}

void ReloadPalette(Video& video) {
    // The map is passed by reference as its own defaults; entry n is read before it is
    // overwritten.
    if (video.Settings) ReadStoredEntries(video, video.Palette.Map);
    MachineLockGuard guard(*video.Lock);
    DisplayTick(video, true);
}

PaletteEditCheck CanEditPalette(const Video& video) {
    const VideoAdapter& a = video.Adapter;
    if (!a.AdapterOwnsScreen) return {false, PALETTE_REFUSED_HOST_MODE};
    if ((a.Mode == 4 || a.Mode == 5) && video.Render.UseDirectLores)
        return {false, PALETTE_REFUSED_DIRECT_LORES};
    return {};
}

} // namespace vemlo
