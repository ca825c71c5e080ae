#pragma once

#include "ui/panelcontext.h"

#include <QObject>

class QComboBox;
class QGroupBox;
class QPushButton;

namespace vetrel {

// The serial port settings: choosing a port opens it at once, the save
// button applies port and baud rate and stores them in comm.set.
class PortPanel : public QObject {
    Q_OBJECT
public:
    // Builds its frame "串口设置" (Frame5); the window lays it out.
    PortPanel(PanelContext &context, QWidget *parent);
    QGroupBox *frame() const { return m_frame; }

    // Start-up: select the stored baud rate and port, which opens the port
    // exactly as the user's choice would.
    void selectStored();

    void Combo1_Click();
    void cmdCom_Click();

private:
    bool closeForChange();
    void showPortInUse();

    PanelContext &m_context;
    QGroupBox *m_frame;
    QComboBox *m_combo1;
    QComboBox *m_combo2;
    QPushButton *m_cmdCom;
    qint16 m_portNumber;
    qint16 m_baudRate;
};

// The entry the user selected, or -1 when the text was typed and names none.
int selectedEntry(const QComboBox *combo);

} // namespace vetrel
