// The disk images last used, eight per kind (floppies, hard disks), most
// recent first, kept in the settings for the File menu.
#pragma once

#include <QStringList>

namespace vemlo {

class SettingsStore;

enum class ImageKind { FLOPPY, HARD_DISK };

QStringList RecentImages(const SettingsStore& settings, ImageKind kind);
// Puts the image first in the list of its kind (by its size); an image
// already listed moves up, the ninth drops off.
void RememberImage(SettingsStore& settings, const QString& path);

} // namespace vemlo
