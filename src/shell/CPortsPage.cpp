/*
 * Offers the host's serial ports in one list per guest port and connects the chosen ones when the
 * page is confirmed. Each list item carries its host port number as data, with 0 for "<None>", and
 * that number is what gets stored and passed to the serial ports. The lists are filled once, at
 * first activation, so ports that appear later are not offered.
 */
#include "shell/CPortsPage.h"

#include "host/SettingsTable.h"
#include "pc/AssembledMachine.h"
#include "shell/ControlId.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>

namespace vemlo {

CPortsPage::CPortsPage(AssembledMachine& pc, QWidget* parent)
    : CPropertyPage(ID_PAGE, parent), pc_(pc) {
    auto* layout = new QFormLayout(this);
    const std::array<const char*, 2> labels = {"COM&1:", "COM&2:"};
    for (size_t g = 0; g < lists_.size(); ++g) {
        lists_[g] = new QComboBox(this);
        lists_[g]->setObjectName(ControlId(g == 0 ? ID_COM1 : ID_COM2));
        lists_[g]->setMinimumWidth(260);
        auto* label = new QLabel(QString::fromLatin1(labels[g]), this);
        label->setBuddy(lists_[g]);
        layout->addRow(label, lists_[g]);
    }
}

void CPortsPage::OnFirstActivation() {
    SerialPorts& serial = pc_.Serial();
    for (size_t g = 0; g < lists_.size(); ++g) {
        QComboBox* list = lists_[g];
        for (const HostPortInfo& port : serial.HostPorts())
            list->addItem(QString::fromStdString(port.description), port.number);
        list->insertItem(0, QStringLiteral("<None>"), 0);
        // Needed because the first port added became the current item, and inserting "<None>"
        // above it moved the selection along to index 1.
        list->setCurrentIndex(0);
        // If the attached port is not among the listed ones, the lookup gives -1 and "<None>"
        // stays selected.
        const int attached = list->findData(serial.HostComNumber(int(g)));
        if (attached >= 0) list->setCurrentIndex(attached);
    }
}

void CPortsPage::OnConfirm() {
    auto chosen = [](const QComboBox* list) {
        return list->currentIndex() < 0 ? 0 : list->currentData().toInt();
    };
    const int first = chosen(lists_[0]);
    int second = chosen(lists_[1]);
    // One host port serves one guest port.
    if (second == first) second = 0;
    SerialPorts& serial = pc_.Serial();
    const std::array<int, 2> values = {first, second};
    for (size_t g = 0; g < values.size(); ++g) {
        // Stored before the port is opened, so a choice that fails to open is still remembered.
        WriteSetting(pc_.Settings(), settings::COM_PORT[g], values[g]);
        serial.ConnectHostPort(int(g), 0);
        // For "<None>" the test stops at the first condition, so there is no second call and no
        // warning. A failure on one port does not keep the loop from handling the next.
        if (values[g] != 0 && !serial.ConnectHostPort(int(g), values[g]))
            QMessageBox::warning(
                this, window()->windowTitle(),
                QStringLiteral("Could not open COM%1: (port may be in use)").arg(g + 1));
    }
}

} // namespace vemlo
