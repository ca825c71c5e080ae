#pragma once

#include "app/panelcontext.h"

#include <QObject>

class QGroupBox;

namespace vetrel {

// The recorder's clock: read, fill from the PC clock, write.
class ClockPanel : public QObject {
    Q_OBJECT
public:
    ClockPanel(PanelContext &context, QGroupBox *frame);

private:
    PanelContext &m_context;
};

} // namespace vetrel
