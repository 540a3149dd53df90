#include "shell/dialogs/DialogFrame.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLayout>

#include <algorithm>

namespace vemlo {

namespace {

// The title bar's own icon, buttons and margins beside the caption.
constexpr int TITLE_BAR_EXTRA = 120;
constexpr Qt::WindowFlags DIALOG_FLAGS = Qt::Dialog | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowCloseButtonHint;

} // namespace

void FitDialogFrame(QDialog& dialog) {
    if (dialog.windowFlags() != DIALOG_FLAGS) dialog.setWindowFlags(DIALOG_FLAGS);
    if (QLayout* layout = dialog.layout()) {
        layout->setSizeConstraint(QLayout::SetDefaultConstraint);
        layout->activate();
    }
    // Window managers draw the caption in a bold face.
    QFont captionFont = dialog.font();
    captionFont.setBold(true);
    const int captionWidth =
        QFontMetrics(captionFont).horizontalAdvance(dialog.windowTitle()) + TITLE_BAR_EXTRA;
    const QSize content = dialog.sizeHint();
    dialog.setFixedSize(std::max(content.width(), captionWidth), content.height());
}

} // namespace vemlo
