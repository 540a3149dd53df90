/*
 * Keeps the recent images of each kind in eight settings entries of their own, filled from the
 * first entry on.
 */
#include "shell/frame/RecentImages.h"

#include "host/SettingsTable.h"
#include "shell/run/RunDrives.h"

#include <QFileInfo>

namespace vemlo {

namespace {

const std::array<StringSetting, 8>& Entries(ImageKind kind) {
    return kind == ImageKind::FLOPPY ? settings::RECENT_FLOPPIES : settings::RECENT_HARD_DISKS;
}

} // namespace

QStringList RecentImages(const SettingsStore& settings, ImageKind kind) {
    QStringList images;
    for (const StringSetting& entry : Entries(kind)) {
        const std::string path = ReadSetting(settings, entry);
        // Unused entries are empty strings and are left out, so the list has no blanks.
        if (!path.empty()) images << QString::fromStdString(path);
    }
    return images;
}

void RememberImage(SettingsStore& settings, const QString& path) {
    // The comparison below works on absolute paths, so a relative path and its absolute form count
    // as one image.
    const QString image = QFileInfo(path).absoluteFilePath();
    const ImageKind kind = RunDrives::GoesIntoA(image) ? ImageKind::FLOPPY : ImageKind::HARD_DISK;
    QStringList images = RecentImages(settings, kind);
    images.removeAll(image);
    images.prepend(image);
    const auto& entries = Entries(kind);
    // Every entry is rewritten: with three images, entries 3 to 7 are cleared, and of nine images
    // the one at index 8 is not written.
    for (size_t i = 0; i < entries.size(); ++i)
        WriteSetting(settings, entries[i],
                     qsizetype(i) < images.size() ? images[qsizetype(i)].toStdString() : "");
}

} // namespace vemlo
