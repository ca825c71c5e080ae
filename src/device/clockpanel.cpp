#include "device/clockpanel.h"

#include <QGroupBox>

namespace vetrel {

ClockPanel::ClockPanel(PanelContext &context, QGroupBox *frame) : QObject(frame), m_context(context) {}

} // namespace vetrel
