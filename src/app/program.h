#pragma once

#include "app/mainwindow.h"
#include "core/portenumerator.h"
#include "core/settingsfiles.h"
#include "core/softwareoptions.h"
#include "link/serialdevice.h"
#include "link/transport.h"
#include "ui/dialogs.h"

#include <QDir>
#include <QStringList>
#include <memory>
#include <optional>

namespace vetrel {

// Shipped: the window as it is delivered, three panels hidden. Service: the
// same window with those panels shown, for a service technician.
enum class WindowLayout { Shipped, Service };

// The running program: settings read from the program folder, the serial
// layer and the main window after start-up.
class Program {
public:
    // Reads the settings files and builds the window. On a bad settings
    // file the error is shown through dialogs and nothing is returned.
    // enumerator lists the machine's serial devices (not owned; the system's
    // when null). The steps from the port selection on are queued to run
    // once the event loop turns, after the caller has shown the window.
    static std::unique_ptr<Program> start(const QDir &programDir, Dialogs &dialogs, Clock &clock,
                                          std::unique_ptr<SerialDevice> device,
                                          WindowLayout layout = WindowLayout::Shipped,
                                          const PortEnumerator *enumerator = nullptr);
    ~Program();

    // The queued rest of start-up: the system's serial devices listed, the
    // stored port selected (and so opened), the users, portReady, then the
    // warnings about the program's own files. Runs once; later calls do
    // nothing.
    void finishStartUp();

    MainWindow &window() { return *m_window; }
    Transport &transport() { return *m_transport; }
    SoftwareOptions &options() { return m_options; }
    PortMap &ports() { return m_ports; }

private:
    Program() = default;
    // Declared before the transport, whose port resolver reads the map.
    PortMap m_ports;
    SystemPortEnumerator m_systemPorts;
    SoftwareOptions m_options;
    std::unique_ptr<Transport> m_transport;
    std::unique_ptr<MainWindow> m_window;
    QString m_optionsWarning;
    bool m_finished = false;
};

struct ProgramOptions {
    QDir dir;                                    // --dir DIR, else as chooseProgramFolder says
    WindowLayout layout = WindowLayout::Shipped; // --service
    bool quitWhenStarted = false;                // --quit-when-started
    QString help;                                // -h, --help: the text to print, and nothing else to do
};

// The command line. Nothing when the arguments are wrong; error then says
// why.
std::optional<ProgramOptions> programOptions(const QStringList &arguments, const QString &executableDir,
                                             QString &error);

} // namespace vetrel
