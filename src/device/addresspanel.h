#pragma once

#include "ui/panelcontext.h"

#include <QObject>
#include <array>

class QGroupBox;
class QLineEdit;

namespace vetrel {

// "设备ID修改操作": reads the address of the recorder that answers, and
// changes an address with a Modbus register write.
class AddressPanel : public QObject {
    Q_OBJECT
public:
    // Builds its frame fraDeviceId; the window lays it out.
    AddressPanel(PanelContext &context, QWidget *parent);
    QGroupBox *frame() const { return m_frame; }

private:
    void readAddress();
    void writeAddress();
    void addressReply(const QByteArray &rxBytes);

    PanelContext &m_context;
    QGroupBox *m_frame = nullptr;
    QLineEdit *m_txtCurrentAdd = nullptr;
    std::array<QLineEdit *, 2> m_txtSetID{}; // current address, new address
};

} // namespace vetrel
