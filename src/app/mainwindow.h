#pragma once

#include "ui/panelcontext.h"
#include "link/commandlink.h"

#include <QMainWindow>
#include <memory>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;

namespace vetrel {

class LampStack;
class PortPanel;

// frmMain: the one working window. It builds the tabs, frames and shared
// widgets, hands each feature panel its frames and a narrow context, and
// runs start-up and shut-down.
class MainWindow : public QMainWindow, public StatusSink {
    Q_OBJECT
public:
    MainWindow(const StartupSettings &settings, const QDir &programDir, Transport &transport, Dialogs &dialogs,
               Clock &clock, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The start-up steps after the settings were read: visible live boxes,
    // serial control set-up, the stored port selected (and so opened), the
    // user list, portReady.
    void startUp();

    CommandLink &link() { return *m_link; }
    SessionState &session() { return m_session; }
    SharedViews &views() { return m_views; }
    PanelContext &context() { return *m_context; }
    LampStack *lamps() const { return m_lamps; }

    // StatusSink
    void showCommand(const QString &commandHex) override;
    void showReceived(const QString &text) override;
    QString receivedText() const override;
    void showLamp(Lamp lamp) override;
    void markLiveValuesStale() override;

    void showPortStatus(const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildQueryTab();
    QWidget *buildSensorTab();
    QWidget *buildSettingsTab();
    QWidget *buildProcessingTab();
    QWidget *buildAboutTab();
    QWidget *buildStatusPanel(QWidget *parent);

    StartupSettings m_settings;
    Transport &m_transport;
    SessionState m_session;
    SharedViews m_views;
    std::unique_ptr<CommandLink> m_link;
    std::unique_ptr<PanelContext> m_context;

    QTabWidget *m_tabs = nullptr;
    QLineEdit *m_txtCommand = nullptr;
    QPlainTextEdit *m_txtState = nullptr;
    LampStack *m_lamps = nullptr;
    QListWidget *m_userList = nullptr;
    QLabel *m_portStatus = nullptr;
    std::array<QWidget *, LiveBoxCount * 3> m_liveSets{};

    PortPanel *m_portPanel = nullptr;
};

} // namespace vetrel
