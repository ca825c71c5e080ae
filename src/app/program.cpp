#include "app/program.h"

#include "core/programfolder.h"

#include <QCommandLineParser>

namespace vetrel {

std::unique_ptr<Program> Program::start(const QDir &programDir, Dialogs &dialogs, Clock &clock,
                                        std::unique_ptr<SerialDevice> device, WindowLayout layout,
                                        const PortEnumerator *enumerator)
{
    StartupSettings settings;
    if (const std::optional<SettingsError> error = loadStartupSettings(programDir, settings)) {
        dialogs.show({error->message(), QStringLiteral("系统提示"), MessageIcon::Critical});
        return nullptr;
    }
    std::unique_ptr<Program> program(new Program);
    program->m_ports = loadPortMap(programDir);
    program->m_optionsWarning = program->m_options.load(programDir);
    // The map grows while the program runs, when a new device is chosen.
    const PortMap *ports = &program->m_ports;
    program->m_transport =
        std::make_unique<Transport>(std::move(device), [ports](int number) { return ports->resolve(number); });
    program->m_window = std::make_unique<MainWindow>(
        settings, programDir, *program->m_transport, dialogs, clock,
        ShellParts{program->m_options, program->m_ports, enumerator ? *enumerator : program->m_systemPorts});
    if (layout == WindowLayout::Service)
        program->m_window->showServicePanels();
    program->m_window->startUp();
    // Listing the system's devices and opening the port take longer than
    // building the window; the window is on the screen first.
    Program *started = program.get();
    QMetaObject::invokeMethod(
        program->m_window.get(), [started] { started->finishStartUp(); }, Qt::QueuedConnection);
    return program;
}

void Program::finishStartUp()
{
    if (m_finished)
        return;
    m_finished = true;
    m_window->finishStartUp();
    if (!m_ports.warning.isEmpty())
        m_window->showPortStatus(m_ports.warning);
    if (!m_optionsWarning.isEmpty())
        m_window->showNotice(m_optionsWarning);
}

Program::~Program()
{
    // The window refers to the transport; it goes first.
    m_window.reset();
}

std::optional<ProgramOptions> programOptions(const QStringList &arguments, const QString &executableDir, QString &error)
{
    QCommandLineParser parser;
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("程序目录（设置文件与导出文件所在）"),
                                       QStringLiteral("DIR"));
    const QCommandLineOption serviceOption(QStringLiteral("service"),
                                           QStringLiteral("维修布局：显示仪器出厂设置、软件设置与现有用户面板"));
    // For CI and the start-up benchmark: the window is shown, start-up ends,
    // then the program quits. Not for operators, so not in the help.
    QCommandLineOption quitOption(QStringLiteral("quit-when-started"));
    quitOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.setApplicationDescription(QStringLiteral("Vetrel数字动态温度监测系统软件"));
    // Not Qt's addHelpOption(): its --help-all would be taken as nothing
    // and start the window.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("显示帮助并退出"));
    parser.addOption(helpOption);
    parser.addOption(dirOption);
    parser.addOption(serviceOption);
    parser.addOption(quitOption);
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return std::nullopt;
    }
    // Before the program folder is chosen: asking for the help makes no
    // folder of the user's.
    if (parser.isSet(helpOption)) {
        ProgramOptions help;
        help.help = parser.helpText();
        return help;
    }
    if (parser.isSet(dirOption) && !QDir(parser.value(dirOption)).exists()) {
        error = QStringLiteral("程序目录 %1 不存在").arg(parser.value(dirOption));
        return std::nullopt;
    }
    ProgramFolder folder = chooseProgramFolder(parser.value(dirOption), executableDir);
    if (!folder.error.isEmpty()) {
        error = QStringLiteral("无法建立程序目录：%1").arg(folder.error);
        return std::nullopt;
    }
    return ProgramOptions{.dir = folder.dir,
                          .layout = parser.isSet(serviceOption) ? WindowLayout::Service : WindowLayout::Shipped,
                          .quitWhenStarted = parser.isSet(quitOption),
                          .help = {}};
}

} // namespace vetrel
