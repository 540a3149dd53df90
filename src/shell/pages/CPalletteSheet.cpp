/*
 * Gives each palette entry a slider and lets three pages edit one shared map. The sheet copies the
 * live map into working_, and the pages hold a reference to that copy. A page loads its sliders
 * from the copy when it comes to the front and puts them back when it is left, so a colour shown
 * on two pages carries over. Only OnConfirm touches the live map and the settings.
 */
#include "shell/pages/CPalletteSheet.h"

#include "host/SettingsTable.h"
#include "pc/AssembledMachine.h"
#include "shell/ControlId.h"
#include "shell/dialogs/CSnapSlider.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

namespace vemlo {

namespace {

constexpr int FIRST_SLIDER = 1008;
constexpr int TEXT_PAGE = 143;
constexpr int LORES_PAGE = 165;
constexpr int HIRES_PAGE = 166;

// The order of a table is the order of its rows on the page. Each control number is 1008 plus the
// colour number, with the background standing in for colour 0; the swatch identifiers are derived
// from it.
const std::vector<PalletteSlider> TEXT_SLIDERS = {
    {1008, "Black", 0},         {1009, "Blue", 1},         {1010, "Green", 2},
    {1011, "Cyan", 3},          {1012, "Red", 4},          {1013, "Magenta", 5},
    {1014, "Brown", 6},         {1015, "White", 7},        {1016, "Grey", 8},
    {1017, "Light Blue", 9},    {1018, "Light Green", 10}, {1019, "Light Cyan", 11},
    {1020, "Light Red", 12},    {1021, "Lt. Magenta", 13}, {1022, "Lt. Yellow", 14},
    {1023, "Bright White", 15},
};
const std::vector<PalletteSlider> LORES_SLIDERS = {
    {1008, "Background", BACKGROUND_ENTRY},
    {1010, "Green", 2},
    {1012, "Red", 4},
    {1014, "Brown", 6},
    {1011, "Cyan", 3},
    {1013, "Magenta", 5},
    {1015, "White", 7},
};
const std::vector<PalletteSlider> HIRES_SLIDERS = {
    {1008, "Background", BACKGROUND_ENTRY},
    {1023, "Bright White", 15},
};

// Host pixel values run 0-15 on an 8-bit surface and over the whole depth
// below that.
int HighestPixelValue(int depth) {
    // Depth 1 gives 1, depth 2 gives 3 and depth 4 gives 15; anything deeper stays at 15.
    return depth > 4 ? 15 : (1 << depth) - 1;
}

} // namespace

CPallettePage::CPallettePage(int dialogId, const std::vector<PalletteSlider>& sliders, bool lores,
                             Video& video, PaletteWorkingCopy& working, QWidget* parent)
    : CPropertyPage(dialogId, parent), video_(video), working_(working) {
    auto* grid = new QGridLayout(this);
    int line = 0;
    if (lores) {
        pallette1_ = new QLabel(QStringLiteral("Pallette 1:"), this);
        pallette1_->setObjectName(ControlId(ID_PALLETTE_1));
        pallette2_ = new QLabel(QStringLiteral("Pallette 2:"), this);
        pallette2_->setObjectName(ControlId(ID_PALLETTE_2));
        grid->addWidget(pallette1_, line, 0, 1, 3);
        grid->addWidget(pallette2_, line + 1, 0, 1, 3);
        line += 2;
    }
    // Long lists in two columns, so that no page is much taller than another.
    const int perColumn = sliders.size() > 8 ? int(sliders.size() + 1) / 2 : int(sliders.size());
    const int firstLine = line;
    for (const PalletteSlider& s : sliders) {
        const int index = line - firstLine;
        // Each slider takes three grid columns: label, slider and swatch. With 16 sliders
        // perColumn is 8, so index 9 lands in the second row of the second block, at column 3.
        const int row = firstLine + index % perColumn, column = 3 * (index / perColumn);
        auto* slider = new CSnapSlider(s.Control, 0, 15, 1, 1, 1, this);
        slider->setTickPosition(QSlider::NoTicks);
        // The swatch is a bare frame that the page paints; its identifier
        // follows the colour number (the background entry's is colour 0's).
        auto* swatch = new QWidget(this);
        // Slider 1010, for example, gets swatch 1026.
        swatch->setObjectName(ControlId(ID_FIRST_SWATCH + (s.Control - FIRST_SLIDER)));
        swatch->setFixedSize(24, 16);
        grid->addWidget(new QLabel(QString::fromLatin1(s.Label), this), row, column);
        grid->addWidget(slider, row, column + 1);
        grid->addWidget(swatch, row, column + 2);
        rows_.push_back({slider, swatch, s.Colour});
        // The page draws the swatch, so the page is asked to repaint just that rectangle.
        connect(slider, &CSnapSlider::Released, this,
                [this, swatch] { update(swatch->geometry()); });
        ++line;
    }
    // What is left of a page's height stays below its rows.
    grid->setRowStretch(firstLine + perColumn, 1);
}

// Settles what depends on the adapter's state. It has to run before OnActivate, which uses Colour
// as an index into the working copy: BACKGROUND_ENTRY is -1 and would be out of range there.
void CPallettePage::OnFirstActivation() {
    const VideoAdapter& adapter = video_.Adapter;
    const int highest = HighestPixelValue(video_.Palette.Depth);
    for (Row& row : rows_) {
        // The range is set before OnActivate sets the values, because a slider clamps its value to
        // the range it has at that moment.
        row.Slider->setRange(0, highest);
        if (row.Colour == BACKGROUND_ENTRY)
            row.Colour = adapter.Mode <= 3 ? (adapter.ColourSelect & 0x0F) : 0;
    }
    if (pallette1_) {
        // Bit 5 of the colour select value picks the second palette. The mark is appended to the
        // label's text, which works because this method runs once per page.
        const bool second = (adapter.ColourSelect & 0x20) != 0;
        (second ? pallette2_ : pallette1_)
            ->setText((second ? pallette2_ : pallette1_)->text() + QStringLiteral(" <Active>"));
    }
}

void CPallettePage::OnActivate() {
    for (const Row& row : rows_)
        row.Slider->setValue(working_[size_t(row.Colour)]);
    // The swatches are painted from the slider values, so new values need a repaint.
    update();
}

// Hands the sliders' values to the working copy, from which the next page loads. The sheet calls
// this for the front page on OK as well.
void CPallettePage::OnDeactivate() {
    for (const Row& row : rows_)
        working_[size_t(row.Colour)] = uint16_t(row.Slider->value());
}

// Takes the values from the page's own sliders. The sheet calls it only for pages that were shown,
// so the sliders are filled and the background entry has its real colour number.
void CPallettePage::OnConfirm() {
    const int depth = video_.Palette.Depth;
    for (const Row& row : rows_) {
        const uint16_t value = uint16_t(row.Slider->value());
        video_.Palette.Map[size_t(row.Colour)] = value;
        // The live map changes even without a settings store, or when PalletteSetting returns no
        // setting for this depth and colour; the value is then just not stored.
        if (video_.Settings)
            if (const auto setting = settings::PalletteSetting(depth, row.Colour, value))
                WriteSetting(*video_.Settings, *setting, value);
    }
}

// Uses the current slider values, so a swatch previews a colour before OK. The swatch widgets draw
// nothing themselves and only reserve the place.
void CPallettePage::paintEvent(QPaintEvent* event) {
    CPropertyPage::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    for (const Row& row : rows_) {
        // Outlined with the default pen and filled one pixel inside it.
        const QRect frame = row.Swatch->geometry();
        const Rgb colour = HostColour(video_.Palette, uint16_t(row.Slider->value()));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the
        // -1. For the 24 x 16 swatch the outline covers it exactly and the fill takes the inner 22
        // x 14.
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.fillRect(frame.adjusted(1, 1, -1, -1), QColor(QRgb(0xFF000000u | colour)));
    }
}

CPalletteSheet::CPalletteSheet(AssembledMachine& pc, QWidget* owner)
    : CPropertySheet(QStringLiteral("Pallette"), owner) {
    Video& video = pc.VideoState();
    // Must be filled before a page is activated, and must stay in place while the pages exist,
    // since they keep a reference to it.
    working_ = video.Palette.Map;
    AddPage(new CPallettePage(TEXT_PAGE, TEXT_SLIDERS, false, video, working_, this),
            QStringLiteral("Text"));
    AddPage(new CPallettePage(LORES_PAGE, LORES_SLIDERS, true, video, working_, this),
            QStringLiteral("Low-Res (320x200)"));
    AddPage(new CPallettePage(HIRES_PAGE, HIRES_SLIDERS, false, video, working_, this),
            QStringLiteral("High-Res (640x200)"));
    const VideoAdapter& adapter = video.Adapter;
    int start = 0;
    // Opens the page that fits the current screen: modes 4 and 5 are 320 x 200, mode 6 is 640 x
    // 200. Other modes, or a screen the adapter does not own, start on the text page.
    if (adapter.AdapterOwnsScreen && (adapter.Mode == 4 || adapter.Mode == 5))
        start = 1;
    else if (adapter.AdapterOwnsScreen && adapter.Mode == 6)
        start = 2;
    SetStartPage(start);
}

} // namespace vemlo
