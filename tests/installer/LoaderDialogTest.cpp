// The installer program's dialog, driven through its real widgets: its
// controls, Install with and without a handheld, an empty folder, Close.
#include "handheld/HandheldFolder.h"
#include "installer/InstallationTree.h"
#include "installer/MessageBoxWatcher.h"

#include "handheld/FoldedPath.h"
#include "installer/core/InstallerErrorBox.h"
#include "installer/program/CLoaderDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vemlo::test {
namespace {

namespace fs = std::filesystem;
using test::MessageBoxWatcher;

// Finds the controls by their object names, id1000 for the folder, id1 for Install and id2 for
// Close. The desktop folder and the watcher are declared before the dialog, so they exist before
// it is shown and are destroyed after it.
class LoaderDialogTest : public ::testing::Test {
  protected:
    // The dialog gets the error box function of the real program, so failures open actual message
    // boxes that the watcher must answer.
    LoaderDialogTest() : dialog_({ThisModuleResources(), nullptr, ShowInstallerErrorBox}) {
        dialog_.show();
    }

    QLineEdit* Folder() { return dialog_.findChild<QLineEdit*>("id1000"); }
    // A click runs its handler before it returns, modal boxes included, so a test can check the
    // outcome on the next line.
    void Press(const char* name) { dialog_.findChild<QPushButton*>(name)->click(); }

    test::DesktopFolder desktop_;
    MessageBoxWatcher watcher_;
    CLoaderDlg dialog_;
};

TEST_F(LoaderDialogTest, HasTheControlsAndTextsOfTheDialog) {
    EXPECT_EQ(dialog_.windowTitle(), "VemloCE Loader version 2.50");
    ASSERT_NE(Folder(), nullptr);
    EXPECT_EQ(Folder()->text(), "\\Program Files\\VemloCE");
    auto* install = dialog_.findChild<QPushButton*>("id1");
    auto* close = dialog_.findChild<QPushButton*>("id2");
    ASSERT_NE(install, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(install->text(), "Install");
    EXPECT_TRUE(install->isDefault());
    EXPECT_EQ(close->text(), "Close");
    bool promptFound = false;
    for (QLabel* label : dialog_.findChildren<QLabel*>()) {
        // Other labels may exist in any order, as one match is enough.
        promptFound |= label->text() ==
                       "Please enter the full name of the Windows CE folder where you "
                       "wish Vemlo-CE to be installed:";
    }
    EXPECT_TRUE(promptFound);
    EXPECT_FALSE(dialog_.windowIcon().isNull());
    // Install sits left of Close on one row, below the folder.
    EXPECT_LT(install->x(), close->x());
    // Positions can be compared because the fixture has already shown the dialog and thereby laid
    // it out.
    EXPECT_EQ(install->y(), close->y());
    EXPECT_GT(install->y(), Folder()->y());
}

TEST_F(LoaderDialogTest, InstallCopiesToTheHandheldAndClosesTheDialog) {
    test::HandheldFolder handheld({10003, 2, 11, 640});
    test::AddBuild("HPC211SH3", "SH3", "program", false);
    test::AddSystemImage();
    // The folder ends in a percent sign, which has a meaning in the loader format. It has to be
    // escaped on the way there and reach the handheld as typed, which the path below checks.
    Folder()->setText("\\Apps\\Vemlo 100%");

    Press("id1");
    EXPECT_TRUE(watcher_.Boxes().empty());
    EXPECT_EQ(dialog_.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog_.isVisible());
    const auto installed = PlaceUnder(handheld.Storage(), "\\Apps\\Vemlo 100%\\VemloCE.exe");
    ASSERT_TRUE(installed);
    EXPECT_EQ(test::ReadText(*installed), "program");
}

TEST_F(LoaderDialogTest, FailedLoadShowsTheReasonThenTheCopyFailureAndStaysOpen) {
    ::unsetenv("VEMLO_HANDHELD");
    Press("id1");
    // The core reports the reason through the error box function, then the dialog adds a warning
    // of its own. The order matters to the user, who sees the cause before the summary.
    ASSERT_EQ(watcher_.Boxes().size(), 2u);
    EXPECT_EQ(watcher_.Boxes()[0].caption, "Setup: Error transferring to WCE device");
    EXPECT_EQ(watcher_.Boxes()[0].text,
              "Setup could not start communications with the WCE device.");
    EXPECT_EQ(watcher_.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(watcher_.Boxes()[1].text, "Could not copy Vemlo-CE to your H/PC!");
    EXPECT_EQ(watcher_.Boxes()[1].icon, QMessageBox::Warning);
    EXPECT_TRUE(dialog_.isVisible());
    EXPECT_NE(dialog_.result(), QDialog::Accepted);
}

TEST_F(LoaderDialogTest, EmptyFolderDoesNothing) {
    // A working handheld is present, so the untouched storage shows that the empty folder stopped
    // the install and not a missing device.
    test::HandheldFolder handheld;
    Folder()->clear();
    Press("id1");
    EXPECT_TRUE(watcher_.Boxes().empty());
    EXPECT_TRUE(dialog_.isVisible());
    EXPECT_TRUE(fs::is_empty(handheld.Storage()));
    // Not even the script was written, so the dialog gave up before any file work began.
    EXPECT_FALSE(fs::exists(desktop_.Path() / "VemloCE.LOAD"));
}

TEST_F(LoaderDialogTest, CloseEndsTheDialog) {
    Press("id2");
    // Close ends the dialog as rejected, which tells it apart from a successful install, where the
    // result is accepted.
    EXPECT_EQ(dialog_.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog_.isVisible());
}

} // namespace
} // namespace vemlo::test
