#pragma once

#include "ui/panelcontext.h"

#include <QObject>

class QGroupBox;
class QLineEdit;

namespace vetrel {

// The hidden software settings: default address, sensors and modules,
// written to ModSet.set for the next start.
class SoftwareSettingsPanel : public QObject {
    Q_OBJECT
public:
    SoftwareSettingsPanel(PanelContext &context, QGroupBox *frame);
    void cmdSaveSet_Click();

private:
    PanelContext &m_context;
    QLineEdit *m_txtDoADDress;
    QLineEdit *m_txtMaxofSensor;
    QLineEdit *m_txtModuleNum;
    QLineEdit *m_txtChnnelNum;
};

} // namespace vetrel
