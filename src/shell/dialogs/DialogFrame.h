// The frame of the program's fixed-size dialogs: a title bar with the close
// button only (nothing to maximise or minimise), and a size fitted to the
// content but wide enough that the caption is not cut in the title bar.
#pragma once

class QDialog;

namespace vemlo {

// Call once the content is laid out; again when it changes.
void FitDialogFrame(QDialog& dialog);

} // namespace vemlo
