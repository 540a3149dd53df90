// The size choosers of the New buttons: a floppy format from six, and a hard
// disk by its number of cylinders of 8 heads x 17 sectors.
#pragma once

#include "bios/DiskDrive.h"

#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;

namespace vemlo {

class CSnapSlider;

class CFloppySizeDlg final : public QDialog {
    Q_OBJECT
  public:
    static constexpr int ID_DIALOG = 144;
    static constexpr int ID_180K = 1051;

    explicit CFloppySizeDlg(QWidget* owner);
    uint64_t Size() const { return size_; }

  private:
    uint64_t size_ = 184320;
};

// "%d.%.01dMb" of the size: whole megabytes (of 1000000 bytes) and tenths.
QString HardDiskSizeText(uint64_t size);

class CHardDiskSizeDlg final : public QDialog {
    Q_OBJECT
  public:
    static constexpr int ID_DIALOG = 158;
    static constexpr int ID_CYLINDERS = 1071;
    static constexpr int ID_SIZE_TEXT = 1072;

    explicit CHardDiskSizeDlg(QWidget* owner);
    uint64_t Size() const { return size_; }

  private:
    void ShowSize();

    CSnapSlider* cylinders_;
    QLabel* text_;
    uint64_t size_ = 20 * HARD_DISK_CYLINDER_BYTES;
};

class CTransferDlg final : public QDialog {
    Q_OBJECT
  public:
    static constexpr int ID_DIALOG = 102;
    static constexpr int ID_TARGET = 1000;

    CTransferDlg(QWidget* owner, const QString& target);
    QString Target() const;

  private:
    QLineEdit* target_;
};

} // namespace vemlo
