/*
 * Fills both lists with the host's ports at the first visit and turns the two choices into port
 * numbers on OK. Item data carries the meaning throughout: 0 is no port, a positive number is a
 * host port and OTHER_DEVICE means the typed path counts. ShowDevice keeps the device field in
 * step with its list. OnConfirm resolves COM1 before COM2, stores both numbers and only then
 * reconnects the guest ports.
 */
#include "shell/pages/CPortsPage.h"

#include "host/SettingsTable.h"
#include "pc/AssembledMachine.h"
#include "shell/ControlId.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>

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
        devices_[g] = new QLineEdit(this);
        devices_[g]->setObjectName(QLatin1String(DEVICE_FIELDS[g]));
        devices_[g]->setPlaceholderText(QStringLiteral("a device path, e.g. /dev/pts/3"));
        layout->addRow(QStringLiteral("Device:"), devices_[g]);
        // Connected before the lists are filled, so ShowDevice also runs while OnFirstActivation
        // adds entries; listed_ and the settings are ready by then.
        connect(lists_[g], &QComboBox::currentIndexChanged, this, [this, g] { ShowDevice(g); });
    }
}

void CPortsPage::OnFirstActivation() {
    // Listed afresh: a device chosen by path on an earlier visit is a host
    // port like the others now.
    listed_ = ListHostPorts(pc_.Settings());
    SerialPorts& serial = pc_.Serial();
    for (size_t g = 0; g < lists_.size(); ++g) {
        QComboBox* list = lists_[g];
        for (const HostPortInfo& port : listed_)
            list->addItem(QString::fromStdString(port.description), port.number);
        list->insertItem(0, QStringLiteral("<None>"), 0);
        list->addItem(QStringLiteral("Other device"), OTHER_DEVICE);
        list->setCurrentIndex(0);
        // If the attached port is not in the list, findData gives -1 and <None> stays selected.
        const int attached = list->findData(serial.HostComNumber(int(g)));
        if (attached >= 0) list->setCurrentIndex(attached);
        ShowDevice(g);
    }
}

// With no port the field is disabled, with a listed port it shows that port's device read-only,
// and with "Other device" it can be edited. In the last case the text is left alone, so the path
// shown before serves as a start for typing.
void CPortsPage::ShowDevice(size_t guestPort) {
    const int chosen = lists_[guestPort]->currentData().toInt();
    QLineEdit* field = devices_[guestPort];
    field->setEnabled(chosen != 0);
    field->setReadOnly(chosen != OTHER_DEVICE);
    if (chosen != OTHER_DEVICE)
        field->setText(QString::fromStdString(HostPortDevice(pc_.Settings(), chosen)));
}

int CPortsPage::ChosenHostPort(size_t guestPort, int taken) {
    const QComboBox* list = lists_[guestPort];
    const int chosen = list->currentIndex() < 0 ? 0 : list->currentData().toInt();
    if (chosen != OTHER_DEVICE) return chosen;
    const std::string device = devices_[guestPort]->text().trimmed().toStdString();
    // "Other device" with an empty or blank path counts as no port.
    if (device.empty()) return 0;
    // A typed path that is already listed takes that port's number, so no second number is used
    // for the same device.
    for (const HostPortInfo& port : listed_)
        if (port.device == device) return port.number;
    auto listed = [this](int number) {
        return std::any_of(listed_.begin(), listed_.end(),
                           [number](const HostPortInfo& port) { return port.number == number; });
    };
    // The first number whose device is not there takes the new one.
    for (int number = 1; number <= MAX_HOST_PORTS; ++number) {
        // listed_ is not extended when a new device gets a number, so taken has to keep COM1's new
        // number from going to COM2. With 1 and 2 listed and 3 just given to COM1, COM2's new
        // device gets 4.
        if (number == taken || listed(number)) continue;
        WriteSetting(pc_.Settings(), settings::HOST_COM_DEVICE[size_t(number - 1)], device);
        return number;
    }
    // Each number is in use, so the guest port is left without a host port.
    return 0;
}

void CPortsPage::OnConfirm() {
    // COM1 goes first with nothing taken; its result is what COM2 must avoid. If both name the
    // same port, COM1 keeps it.
    const int first = ChosenHostPort(0, 0);
    int second = ChosenHostPort(1, first);
    // One host port serves one guest port.
    if (second == first) second = 0;
    SerialPorts& serial = pc_.Serial();
    const std::array<int, 2> values = {first, second};
    // Stored before the ports are opened, so a choice stays in the settings even if opening it
    // fails now.
    for (size_t g = 0; g < values.size(); ++g)
        WriteSetting(pc_.Settings(), settings::COM_PORT[g], values[g]);
    // Both let go before either connects, so that the two can swap host
    // ports: a host port is opened for one guest port at a time.
    for (size_t g = 0; g < values.size(); ++g)
        serial.ConnectHostPort(int(g), 0);
    for (size_t g = 0; g < values.size(); ++g) {
        // A failure is reported for its own port, and the loop still goes on to the other one.
        if (values[g] != 0 && !serial.ConnectHostPort(int(g), values[g]))
            QMessageBox::warning(
                this, window()->windowTitle(),
                QStringLiteral("Could not open COM%1: (port may be in use)").arg(g + 1));
    }
}

} // namespace vemlo
