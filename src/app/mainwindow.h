#pragma once

#include "core/portenumerator.h"
#include "core/sharedstate.h"
#include "core/softwareoptions.h"
#include "link/commandlink.h"
#include "ui/panelcontext.h"

#include <QMainWindow>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTimer;

namespace vetrel {

class ArchiveFeed;
class ClockPanel;
class LampStack;
class LivePanel;
class PortPanel;
class SoftwareSettingsPanel;
class UserStore;
class StatusPanel;

// What the shell keeps beside the recorder's settings: this program's own
// options, the COM-number map of ports.set and the system's serial devices.
struct ShellParts {
    SoftwareOptions &options;
    PortMap &ports;
    const PortEnumerator &enumerator;
};

// frmMain: the one working window. It owns the shared state and the shared
// views, gives each feature panel a narrow context, lays out the frames the
// panels build, and runs start-up and shut-down.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(const StartupSettings &settings, const QDir &programDir, Transport &transport, Dialogs &dialogs,
               Clock &clock, ShellParts shell, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The start-up steps after the settings were read, up to the serial
    // control's set-up: visible live boxes, line settings.
    void startUp();
    // The steps after them, once the window is shown: the system's serial
    // devices listed, the stored baud rate and port selected (and so the
    // port opened), the user list, portReady.
    void finishStartUp();
    // The service layout: shows the panels the shipped window hides (the
    // factory information, the software settings, the user list).
    void showServicePanels();

    CommandLink &link() { return *m_link; }
    SessionState &session() { return m_session; }
    RecordTable &records() { return m_records; }
    RecordMemory &memory() { return m_memory; }
    SensorSerials &serials() { return m_serials; }
    CurrentUser &currentUser() { return m_currentUser; }
    UserStore &users() { return *m_users; }
    SharedViews &views() { return m_views; }
    PanelContext &context() { return *m_context; }
    LivePanel &livePanel() { return *m_livePanel; }
    LampStack *lamps() const;
    StatusPanel &statusPanel() { return *m_statusPanel; }
    // Where a finished download goes into the record archive.
    ArchiveFeed &archiveFeed() { return *m_archiveFeed; }
    QSplitter *splitter() const { return m_splitter; }

    // The first-start size: every tab without scrolling (at least the
    // shipped 813 x 548); the screen may bound it.
    QSize sizeForTabs() const;

    void showPortStatus(const QString &text);
    // True when somebody is logged in, after the login dialog when nobody
    // was: the gate of the service panels' writes.
    bool requireLogin();
    // A line on the status bar that is not about a command or the port.
    void showNotice(const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildQueryTab();
    QWidget *buildSensorTab();
    QWidget *buildSettingsTab();
    QWidget *buildProcessingTab();
    QWidget *buildAboutTab();
    void keepStatusPanelHeight();
    void showCurrentUser();
    void fitPortStatus();
    // The stored size, else sizeForTabs, within the screen's available area.
    void fitWindow();

    StartupSettings m_settings;
    Transport &m_transport;
    ShellParts m_shell;
    SessionState m_session;
    RecordTable m_records;
    RecordMemory m_memory;
    SensorSerials m_serials;
    CurrentUser m_currentUser;
    std::unique_ptr<UserStore> m_users;
    SharedViews m_views;
    std::unique_ptr<CommandLink> m_link;
    std::unique_ptr<PanelContext> m_context;

    Dialogs &m_dialogs;
    QTabWidget *m_tabs = nullptr;
    QSplitter *m_splitter = nullptr;
    StatusPanel *m_statusPanel = nullptr;
    QTimer *m_saveOptions = nullptr;
    QLabel *m_portStatus = nullptr;
    QLabel *m_userStatus = nullptr;

    LivePanel *m_livePanel = nullptr;
    PortPanel *m_portPanel = nullptr;
    ArchiveFeed *m_archiveFeed = nullptr;
    // What the last read-all found, until the archive's notice joins it.
    QString m_readAllReport;
};

} // namespace vetrel
