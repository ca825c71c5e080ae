#include "cli/options.h"

#include "core/programfolder.h"
#include "core/softwareoptions.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace vetrel::cli {

namespace {

QString settingsFault(const SettingsError &error)
{
    return QStringLiteral("设置文件 %1 有误：%2").arg(error.file, error.reason);
}

} // namespace

QDir programFolder(const CommonOptions &options)
{
    // A folder that could not be made is named by the settings file that
    // is then found missing.
    return chooseProgramFolder(QString::fromStdString(options.dir), QCoreApplication::applicationDirPath()).dir;
}

std::variant<PortChoice, QString> choosePort(const CommonOptions &options)
{
    const QDir dir = programFolder(options);
    PortChoice choice;
    StartupSettings settings;
    const bool needCommSet = options.port.empty() && options.com == 0;
    if (needCommSet || options.baud == 0) {
        if (std::optional<SettingsError> error = loadCommSet(dir, settings)) {
            QString message = settingsFault(*error);
            if (needCommSet)
                message += QStringLiteral("；可用 --port 或 --com 指定串口");
            else
                message += QStringLiteral("；可用 --baud 指定波特率");
            return message;
        }
    }
    choice.baud = options.baud != 0 ? options.baud : settings.baudRate;
    if (choice.baud <= 0)
        return QStringLiteral("comm.set 中的波特率 %1 无效；可用 --baud 指定波特率").arg(choice.baud);
    if (!options.port.empty()) {
        // A bare name is a device under /dev, as the serial layer reads it;
        // a path is taken from the current folder, which that layer would
        // otherwise put under /dev too.
        const QString port = QString::fromStdString(options.port);
        choice.device = port.contains(QLatin1Char('/')) ? QFileInfo(port).absoluteFilePath() : port;
        return choice;
    }
    choice.comPort = options.com != 0 ? options.com : settings.portNumber;
    if (choice.comPort < 1)
        return QStringLiteral("comm.set 中的串口号 %1 无效；可用 --port 或 --com 指定串口").arg(choice.comPort);
    const PortMap map = loadPortMap(dir);
    choice.warning = map.warning;
    choice.device = map.resolve(choice.comPort);
    return choice;
}

std::variant<StartupSettings, QString> moduleSettings(const CommonOptions &options)
{
    StartupSettings settings;
    if (std::optional<SettingsError> error = loadModSet(programFolder(options), settings))
        return settingsFault(*error);
    return settings;
}

int replyTimeoutMs(const CommonOptions &options, QString *warning)
{
    if (options.timeoutMs > 0)
        return options.timeoutMs;
    // The window's software settings (options.set); missing or damaged, they
    // give the default.
    SoftwareOptions software;
    const QString problem = software.load(programFolder(options));
    if (warning)
        *warning = problem;
    return software.replyTimeoutMs();
}

bool checkMemoryCrc(const CommonOptions &options)
{
    SoftwareOptions software;
    software.load(programFolder(options));
    return software.checkMemoryCrc();
}

int fastGapMs(const CommonOptions &options)
{
    SoftwareOptions software;
    software.load(programFolder(options));
    return software.fastGapMs();
}

} // namespace vetrel::cli
