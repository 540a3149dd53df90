// The frame's view commands: how the window picture fills a window of any
// size, sharp or smoothed pixels, and full screen (the menu, the status line
// and the window frame give way to the picture; Alt+Enter comes back).
#include "shell/frame/CMainFrame.h"

#include "host/SettingsTable.h"
#include "pc/AssembledMachine.h"
#include "shell/frame/CStatusLine.h"
#include "shell/frame/DisplayWindow.h"
#include "shell/frame/FrameOwner.h"

#include <QAction>
#include <QMenuBar>

#include <array>

namespace vemlo {

namespace {

struct ScalingCommand {
    uint32_t Command;
    PictureScaling Scaling;
};

constexpr std::array<ScalingCommand, 3> SCALING_COMMANDS = {{
    {ID_VIEW_ASPECT, PictureScaling::ASPECT_4_3},
    {ID_VIEW_INTEGER, PictureScaling::INTEGER},
    {ID_VIEW_STRETCH, PictureScaling::STRETCH},
}};

} // namespace

void CMainFrame::LoadView() {
    SettingsStore& settings = app_.Pc().Settings();
    const int32_t stored = ReadSetting(settings, settings::PICTURE_SCALING);
    PictureScaling scaling = PictureScaling::ASPECT_4_3;
    for (const ScalingCommand& choice : SCALING_COMMANDS)
        if (int32_t(choice.Scaling) == stored) scaling = choice.Scaling;
    display_->SetScaling(scaling, ReadSetting(settings, settings::SMOOTH_SCALING) != 0);
    for (const ScalingCommand& choice : SCALING_COMMANDS)
        CommandAction(choice.Command)->setChecked(choice.Scaling == scaling);
    CommandAction(ID_VIEW_SMOOTH)->setChecked(display_->Smooth());
    const bool statusLine = ReadSetting(settings, settings::SHOW_STATUS_LINE) != 0;
    statusLine_->setVisible(statusLine);
    CommandAction(ID_VIEW_STATUS_LINE)->setChecked(statusLine);
    connect(display_, &DisplayWindow::FullScreenKey, this, &CMainFrame::ToggleFullScreen);
}

void CMainFrame::ChooseScaling(uint32_t command) {
    for (const ScalingCommand& choice : SCALING_COMMANDS) {
        CommandAction(choice.Command)->setChecked(choice.Command == command);
        if (choice.Command != command) continue;
        display_->SetScaling(choice.Scaling, display_->Smooth());
        WriteSetting(app_.Pc().Settings(), settings::PICTURE_SCALING, int32_t(choice.Scaling));
    }
}

void CMainFrame::ToggleSmooth() {
    const bool smooth = !display_->Smooth();
    display_->SetScaling(display_->Scaling(), smooth);
    CommandAction(ID_VIEW_SMOOTH)->setChecked(smooth);
    WriteSetting(app_.Pc().Settings(), settings::SMOOTH_SCALING, smooth ? 1 : 0);
}

void CMainFrame::ToggleStatusLine() {
    SettingsStore& settings = app_.Pc().Settings();
    const bool shown = ReadSetting(settings, settings::SHOW_STATUS_LINE) == 0;
    CommandAction(ID_VIEW_STATUS_LINE)->setChecked(shown);
    if (!isFullScreen()) statusLine_->setVisible(shown);
    WriteSetting(settings, settings::SHOW_STATUS_LINE, shown ? 1 : 0);
}

void CMainFrame::ToggleFullScreen() {
    const bool full = !isFullScreen();
    menuBar()->setVisible(!full);
    statusLine_->setVisible(!full && CommandAction(ID_VIEW_STATUS_LINE)->isChecked());
    if (full)
        showFullScreen();
    else
        showNormal();
    CommandAction(ID_VIEW_FULL_SCREEN)->setChecked(full);
    display_->setFocus();
}

} // namespace vemlo
