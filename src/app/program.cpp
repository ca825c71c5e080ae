#include "app/program.h"

#include <QCommandLineParser>

namespace vetrel {

std::unique_ptr<Program> Program::start(const QDir &programDir, Dialogs &dialogs, Clock &clock,
                                        std::unique_ptr<SerialDevice> device)
{
    StartupSettings settings;
    if (const std::optional<SettingsError> error = loadStartupSettings(programDir, settings)) {
        dialogs.show({error->message(), QStringLiteral("系统提示"), MessageIcon::Critical});
        return nullptr;
    }
    std::unique_ptr<Program> program(new Program);
    const PortMap ports = loadPortMap(programDir);
    program->m_transport =
        std::make_unique<Transport>(std::move(device), [ports](int number) { return ports.resolve(number); });
    program->m_window = std::make_unique<MainWindow>(settings, programDir, *program->m_transport, dialogs, clock);
    program->m_window->startUp();
    if (!ports.warning.isEmpty())
        program->m_window->showPortStatus(ports.warning);
    return program;
}

Program::~Program()
{
    // The window refers to the transport; it goes first.
    m_window.reset();
}

std::optional<QDir> programFolder(const QStringList &arguments, const QString &executableDir, QString &error)
{
    QCommandLineParser parser;
    const QCommandLineOption dirOption(QStringLiteral("dir"), QStringLiteral("程序目录（设置文件与导出文件所在）"),
                                       QStringLiteral("DIR"));
    parser.addOption(dirOption);
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return std::nullopt;
    }
    if (!parser.isSet(dirOption))
        return QDir(executableDir);
    const QDir dir(parser.value(dirOption));
    if (!dir.exists()) {
        error = QStringLiteral("程序目录 %1 不存在").arg(parser.value(dirOption));
        return std::nullopt;
    }
    return QDir(dir.absolutePath());
}

} // namespace vetrel
