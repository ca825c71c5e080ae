#pragma once

#include "core/softwareoptions.h"
#include "ui/panelcontext.h"

#include <QObject>

class QGroupBox;
class QCheckBox;
class QLineEdit;

namespace vetrel {

// The hidden software settings: default address, sensors and modules,
// written to ModSet.set for the next start; and the reply timeout, the CRC
// check of pages and records and the fast download, kept in options.set and
// in force at once.
class SoftwareSettingsPanel : public QObject {
    Q_OBJECT
public:
    // Builds its hidden frame "软件设置" (Frame17); the window lays it out.
    SoftwareSettingsPanel(PanelContext &context, SoftwareOptions &options, QWidget *parent);
    QGroupBox *frame() const { return m_frame; }
    void saveSoftwareSettings();

private:
    PanelContext &m_context;
    SoftwareOptions &m_options;
    QGroupBox *m_frame;
    QLineEdit *m_txtDoADDress;
    QLineEdit *m_txtMaxofSensor;
    QLineEdit *m_txtModuleNum;
    QLineEdit *m_txtChnnelNum;
    QLineEdit *m_txtReplyTimeout;
    QCheckBox *m_chkCheckMemoryCrc;
    QCheckBox *m_chkFastDownload;
    QLineEdit *m_txtFastGap;
};

} // namespace vetrel
