// Turns the changed bytes of the video window into pixels of the attached
// display surface, and publishes the changed area once per display tick.
#pragma once

#include "video/Video.h"

#include <cstdint>

namespace vemlo {

// From the client size of the display window: the 40- and 80-column cell
// widths, the cell height and line doubling; empties the dirty list and
// makes 3 the initial mode.
void ConfigureCellGeometry(Video& video, int windowWidth, int windowHeight);

// Rejects a missing buffer, a width below 240, a height below 200 or a depth
// above 16, keeping the previous surface.
bool AttachSurface(Video& video, uint8_t* buffer, int width, int height, int depth, int stride);
void DetachSurface(Video& video);

void ApplyVideoMode(Video& video, bool redraw);
void SetCellWidth(Video& video, int width);   // 0 = the current mode's candidate
void SetCellHeight(Video& video, int height); // 8 or 9, doubled with DoubleHeight
void SelectRenderers(Video& video);
void ReleaseGlyphCaches(Video& video);

void ClearSurface(Video& video, bool publish);
void FlushVideoUpdates(Video& video);
void DisplayTick(Video& video, bool force);

// Records a write of count bytes at a host address inside the video window.
void MarkVideoDirty(Video& video, const uint8_t* address, uint32_t count);

bool DirtyBoundsEmpty(const RendererState& render);
void ResetDirtyBounds(RendererState& render);
// Widens DirtyBounds, but only while the output shows changes.
void WidenDirtyBounds(Video& video, const Rect& area);

// The renderer tables, for the choice made by SelectRenderers.
CellRenderer TextRendererFor(int cellWidth, int depth);
enum class LoresLayout { Direct, FourPixels, Stretched };
ByteRenderer LoresRendererFor(int depth, LoresLayout layout, bool doubleRows);
ByteRenderer HiresRendererFor(int depth, bool doubleRows);

} // namespace vemlo
