#pragma once

#include "app/panelcontext.h"

#include <QObject>

class QGroupBox;

namespace vetrel {

// Live polling: the Modbus request boxes, one-shot and cyclic reads, and the
// reply handler that fills the live-value boxes.
class LivePanel : public QObject {
    Q_OBJECT
public:
    LivePanel(PanelContext &context, QGroupBox *modbusFrame, QGroupBox *singleFrame);

private:
    PanelContext &m_context;
};

} // namespace vetrel
