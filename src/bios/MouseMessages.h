// The host's pointer messages and button flags, as the display window reports
// them to the installed mouse operation.
#pragma once

#include <cstdint>

namespace vemlo {

enum HostMouseMessage : uint32_t {
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
};

enum HostMouseButtons : uint32_t {
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
};

} // namespace vemlo
