#include "qt/QtSettingsBackend.h"

#include <QFile>
#include <QMetaType>

namespace vemlo {

namespace {

QString Key(std::string_view section, std::string_view entry) {
    return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) + '/' +
           QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size()));
}

} // namespace

QtSettingsBackend::QtSettingsBackend() {
    Open();
}

QtSettingsBackend::QtSettingsBackend(const QString& iniPath) : iniPath_(iniPath) {
    Open();
}

void QtSettingsBackend::Open() {
    if (iniPath_.isEmpty()) {
        settings_ =
            std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                        QStringLiteral("VemloCE"), QStringLiteral("Vemlo-PC"));
    } else {
        settings_ = std::make_unique<QSettings>(iniPath_, QSettings::IniFormat);
    }
    unreadable_ = settings_->status() != QSettings::NoError;
}

bool QtSettingsBackend::SetDamagedFileAside() {
    // Only a file that was read but could not be parsed is moved; one that
    // cannot be read at all cannot be written either.
    if (settings_->status() != QSettings::FormatError) return false;
    QString path = settings_->fileName();
    settings_.reset();
    QString aside = path + QStringLiteral(".damaged");
    for (int n = 1; QFile::exists(aside); ++n) {
        aside = path + QStringLiteral(".damaged.") + QString::number(n);
    }
    bool moved = QFile::rename(path, aside);
    Open();
    return moved && !unreadable_;
}

QtSettingsBackend::~QtSettingsBackend() = default;

QString QtSettingsBackend::Location() const {
    return settings_->fileName();
}

std::optional<QVariant> QtSettingsBackend::Read(std::string_view section, std::string_view entry) {
    std::lock_guard guard(mutex_);
    if (unreadable_) return std::nullopt;
    QVariant value = settings_->value(Key(section, entry));
    if (!value.isValid()) return std::nullopt;
    return value;
}

bool QtSettingsBackend::Write(std::string_view section, std::string_view entry,
                              const QVariant& value) {
    std::lock_guard guard(mutex_);
    if (unreadable_ && !SetDamagedFileAside()) return false;
    settings_->setValue(Key(section, entry), value);
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

std::optional<int32_t> QtSettingsBackend::ReadInt(std::string_view section,
                                                  std::string_view entry) {
    auto value = Read(section, entry);
    if (!value) return std::nullopt;
    switch (value->typeId()) {
    case QMetaType::Int:
        return value->toInt();
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        // A 32-bit value the host store widened; anything wider is not ours.
        bool ok = false;
        int32_t narrow = value->toInt(&ok);
        return ok ? std::optional<int32_t>(narrow) : std::nullopt;
    }
    case QMetaType::QString: {
        // Text files keep no types, so a number comes back as its digits. Only
        // a whole decimal number in range counts; other text is not a number.
        bool ok = false;
        int32_t number = value->toString().toInt(&ok, 10);
        return ok ? std::optional<int32_t>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<std::string> QtSettingsBackend::ReadString(std::string_view section,
                                                         std::string_view entry) {
    auto value = Read(section, entry);
    // A list (unquoted commas in a hand-edited file) or binary data is no string.
    if (!value || value->typeId() != QMetaType::QString) return std::nullopt;
    return value->toString().toStdString();
}

bool QtSettingsBackend::WriteInt(std::string_view section, std::string_view entry, int32_t value) {
    return Write(section, entry, QVariant(static_cast<int>(value)));
}

bool QtSettingsBackend::WriteString(std::string_view section, std::string_view entry,
                                    std::string_view value) {
    return Write(section, entry,
                 QVariant(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()))));
}

} // namespace vemlo
