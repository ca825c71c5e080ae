#include "app/program.h"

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
    const QString optionsWarning = program->m_options.load(programDir);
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
    if (!program->m_ports.warning.isEmpty())
        program->m_window->showPortStatus(program->m_ports.warning);
    if (!optionsWarning.isEmpty())
        program->m_window->showNotice(optionsWarning);
    return program;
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
    parser.addOption(dirOption);
    parser.addOption(serviceOption);
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return std::nullopt;
    }
    ProgramOptions options{.dir = QDir(executableDir),
                           .layout = parser.isSet(serviceOption) ? WindowLayout::Service : WindowLayout::Shipped};
    if (parser.isSet(dirOption)) {
        const QDir dir(parser.value(dirOption));
        if (!dir.exists()) {
            error = QStringLiteral("程序目录 %1 不存在").arg(parser.value(dirOption));
            return std::nullopt;
        }
        options.dir = QDir(dir.absolutePath());
    }
    return options;
}

} // namespace vetrel
