#include "installer/program/CLoaderDlg.h"

#include "installer/core/LoaderCommandLine.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace vemlo {

namespace {

// The dialog is laid out in dialog units of its 8-point font: a unit is a
// quarter of the font's average character width across and an eighth of its
// height down, so the layout follows the font the host has.
class DialogUnits {
  public:
    explicit DialogUnits(const QFontMetrics& metrics)
        : averageWidth_(metrics.horizontalAdvance(ALPHABET) / static_cast<int>(ALPHABET.size())),
          height_(metrics.height()) {}

    QRect operator()(int x, int y, int width, int height) const {
        return {Across(x), Down(y), Across(width), Down(height)};
    }

  private:
    static constexpr QLatin1StringView ALPHABET{
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"};
    int Across(int units) const { return (units * averageWidth_ + 2) / 4; }
    int Down(int units) const { return (units * height_ + 4) / 8; }

    int averageWidth_;
    int height_;
};

void Place(QWidget* widget, int id, QRect rect) {
    if (id != 0) widget->setObjectName(QStringLiteral("id%1").arg(id));
    widget->setGeometry(rect);
}

// Keeps the wait cursor up for the life of the object.
struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

QIcon ApplicationIcon() {
    // A handheld: a dark case with a lit screen.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setBrush(QColor(64, 64, 72));
    painter.drawRoundedRect(3, 6, 26, 20, 3, 3);
    painter.setBrush(QColor(160, 200, 160));
    painter.drawRect(6, 9, 20, 12);
    return QIcon(pixmap);
}

CLoaderDlg::CLoaderDlg(InstallerModule module, QWidget* parent)
    : QDialog(parent), module_(std::move(module)), folder_(new QLineEdit(this)) {
    setWindowTitle(QString::fromUtf8(CAPTION));
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    const DialogUnits units(fontMetrics());
    setFixedSize(units(0, 0, 209, 77).size());
    setWindowIcon(ApplicationIcon());

    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(32, 32));
    Place(icon, 0, units(10, 5, 20, 20));

    auto* prompt = new QLabel(QString::fromUtf8(PROMPT), this);
    prompt->setWordWrap(true);
    prompt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A host font wider than the dialog font may need a third line: the prompt
    // then takes the gap above the folder too.
    QRect promptRect = units(35, 5, 165, 20);
    const int promptRoom = units(0, 0, 0, 25).height();
    promptRect.setHeight(
        std::clamp(prompt->heightForWidth(promptRect.width()), promptRect.height(), promptRoom));
    Place(prompt, 0, promptRect);

    folder_->setText(QString::fromUtf8(INITIAL_FOLDER));
    Place(folder_, IDC_FOLDER, units(5, 30, 198, 14));

    auto* install = new QPushButton(QStringLiteral("Install"), this);
    install->setDefault(true);
    Place(install, IDOK, units(5, 55, 50, 14));
    connect(install, &QPushButton::clicked, this, &CLoaderDlg::OnInstall);

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setAutoDefault(false);
    Place(close, IDCANCEL, units(153, 55, 50, 14));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void CLoaderDlg::OnInstall() {
    WaitCursor wait;
    const std::string folder = folder_->text().toStdString();
    if (folder.empty()) return;
    const std::string format =
        "\"%s\" \"VemloCE\" \"" + EscapePercent(folder) + "\" %ld \"\" \"\" \"VemloCE.LOAD\"";
    const DWORD mode = LOAD_MODE;
    if (LoadToHandheld(module_, this, &mode, format.c_str()) != 0) {
        QMessageBox::warning(this, QApplication::applicationName(), QString::fromUtf8(COPY_FAILED));
        return;
    }
    accept();
}

} // namespace vemlo
