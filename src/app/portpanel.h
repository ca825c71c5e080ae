#pragma once

#include "core/portenumerator.h"
#include "ui/panelcontext.h"

#include <QList>
#include <QObject>

class QComboBox;
class QGroupBox;
class QPushButton;

namespace vetrel {

// The serial port settings: choosing a port opens it at once, the save
// button applies port and baud rate and stores them in comm.set.
//
// Below COM1 .. COM25 the list shows the serial devices the system reports.
// Choosing one selects the COM number that means it, first giving it the
// next free number in ports.set when none does, so comm.set keeps its form.
class PortPanel : public QObject {
    Q_OBJECT
public:
    static constexpr int PortEntries = 25;
    // Entry PortEntries is the separator; devices follow it.
    static constexpr int FirstDeviceEntry = PortEntries + 1;

    // Builds its frame "串口设置" (Frame5); the window lays it out.
    PortPanel(PanelContext &context, PortMap &ports, const PortEnumerator &enumerator, QWidget *parent);
    QGroupBox *frame() const { return m_frame; }

    // Start-up: select the stored baud rate and port, which opens the port
    // exactly as the user's choice would.
    void selectStored();

    void changePort();
    void applyPortSettings();

    // Lists the system's devices: once the window is shown, whenever the
    // list opens, and after a device got a COM number.
    void refreshDevices();
    const QList<SerialPortEntry> &devices() const { return m_devices; }

private:
    void entryActivated(int index);
    // The COM number of a device, mapped in ports.set if it had none;
    // 0 (after a message) when no number could be given.
    int portNumberFor(const SerialPortEntry &device);
    // The COM entry the box shows, or -1 after a message when its text
    // names no port.
    int shownEntry();
    // The baud entry the box shows, or -1 after a message (and with the
    // rate in force shown again) when its text is no rate of the list.
    int shownBaudEntry();
    void typedTextFinished();
    void refuseText(const QString &text);
    bool closeForChange();
    void showPortInUse();
    // False, after the busy message, while a run holds the line: the port
    // stays the one the run started on.
    bool lineFree();
    // The box shows again the port the transport is on.
    void showPortInForce();

    PanelContext &m_context;
    PortMap &m_ports;
    const PortEnumerator &m_enumerator;
    QList<SerialPortEntry> m_devices;
    QGroupBox *m_frame;
    QComboBox *m_combo1;
    QComboBox *m_combo2;
    QPushButton *m_cmdCom;
    qint16 m_portNumber;
    qint16 m_baudRate;
    // The last text of the box that named a port.
    QString m_shownText = QStringLiteral("COM4");
    int m_shownEntry = -1;
    bool m_refusing = false;
};

// The entry the user selected, or -1 when the text was typed and names none.
int selectedEntry(const QComboBox *combo);

} // namespace vetrel
