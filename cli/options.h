#pragma once

#include "core/settingsfiles.h"
#include "core/softwareoptions.h"

#include <QDir>
#include <QString>
#include <string>
#include <variant>

namespace vetrel::cli {

// The options every subcommand that talks to the recorder shares. Zero and
// empty mean "not given": the program folder's files decide.
struct CommonOptions {
    std::string port;  // --port: a device path
    int com = 0;       // --com: a COM number, mapped through ports.set
    int baud = 0;      // --baud
    std::string dir;   // --dir: the program folder
    int timeoutMs = 0; // --timeout: the reply time-out
    bool json = false;
    bool quiet = false;
};

inline constexpr int MaxTimeoutMs = SoftwareOptions::MaxReplyTimeoutMs;

// The program folder: --dir, else as for the window (the executable's
// folder, or the user's folder of an installation; chooseProgramFolder).
QDir programFolder(const CommonOptions &options);

// Which device to open, at what speed, and the COM number it goes by (0
// when it was given as a path).
struct PortChoice {
    QString device;
    int comPort = 0;
    int baud = 19200;
    QString warning; // a damaged ports.set record, skipped
};

// --port, else --com through ports.set, else comm.set's port through
// ports.set; --baud, else comm.set's rate. comm.set is read only when it
// decides something. A fault comes back as the message to show.
std::variant<PortChoice, QString> choosePort(const CommonOptions &options);

// ModSet.set of the program folder: the default station and the number of
// sensors.
std::variant<StartupSettings, QString> moduleSettings(const CommonOptions &options);

// The reply time-out: --timeout, else the software settings' value (their
// options.set in the program folder). A damaged options.set is named in
// warning, and the default applies.
int replyTimeoutMs(const CommonOptions &options, QString *warning = nullptr);
// "校验存储器应答CRC" of the window's software settings (options.set): on
// unless switched off there.
bool checkMemoryCrc(const CommonOptions &options);
// The gap of "快速下载" in the window's software settings (options.set).
int fastGapMs(const CommonOptions &options);

} // namespace vetrel::cli
