// The File menu's machine states: Save State... and Load State... through
// file dialogs in the per-user data folder's "States", and a quick save and
// quick load to one slot per boot image, on keys the frame keeps from the
// guest. The machine is paused while a state is saved or loaded; a load asks
// before using a disk image that changed since the save.
#pragma once

#include <QKeySequence>
#include <QString>

#include <cstdint>

class QWidget;

namespace vemlo {

class AssembledMachine;

inline constexpr uint32_t ID_FILE_SAVE_STATE = 32800;
inline constexpr uint32_t ID_FILE_LOAD_STATE = 32801;
inline constexpr uint32_t ID_FILE_QUICK_SAVE = 32802;
inline constexpr uint32_t ID_FILE_QUICK_LOAD = 32803;

// F11 and F12 are keys the PC keyboard of these guests does not have, and
// with Ctrl and Shift they have no code of their own even on the later
// keyboard: no guest program waits for these two.
inline const QKeySequence QUICK_SAVE_KEY{Qt::CTRL | Qt::SHIFT | Qt::Key_F11};
inline const QKeySequence QUICK_LOAD_KEY{Qt::CTRL | Qt::SHIFT | Qt::Key_F12};

// The folder the state dialogs start in, and the quick slot of the image the
// machine boots from (empty when no drive holds one).
QString StateFolder();
QString QuickStatePath(AssembledMachine& pc);

// Each returns false when nothing was saved or loaded (cancelled, or the
// failure shown to the user). Call them with the machine suspended.
bool SaveStateAs(AssembledMachine& pc, QWidget* owner);
bool LoadStateFrom(AssembledMachine& pc, QWidget* owner);
bool QuickSave(AssembledMachine& pc);
bool QuickLoad(AssembledMachine& pc);

} // namespace vemlo
