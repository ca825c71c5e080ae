#pragma once

#include "ui/panelcontext.h"
#include "device/clockframes.h"

#include <QObject>
#include <array>

class QGroupBox;
class QLineEdit;

namespace vetrel {

// The recorder's clock: read, fill from the PC clock, write.
class ClockPanel : public QObject {
    Q_OBJECT
public:
    ClockPanel(PanelContext &context, QGroupBox *frame);

private:
    void cmdTimeRead_Click();
    void cmdCurrent_Click();
    void cmdTimeWrite_Click();
    void clockReply(const QByteArray &rxBytes);
    void showTexts(const ClockTexts &texts);

    PanelContext &m_context;
    std::array<QLineEdit *, ClockBoxCount> m_txtTime{};
};

} // namespace vetrel
