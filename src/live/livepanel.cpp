#include "live/livepanel.h"

#include <QGroupBox>

namespace vetrel {

LivePanel::LivePanel(PanelContext &context, QGroupBox *modbusFrame, QGroupBox *)
    : QObject(modbusFrame), m_context(context)
{
}

} // namespace vetrel
