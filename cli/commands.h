#pragma once

#include "cli/options.h"
#include "cli/status.h"

#include <string>

namespace vetrel::cli {

class Interrupt;

// A Modbus register read asks for at most 125 values.
inline constexpr int MaxLiveCount = 125;

struct ReadOptions {
    CommonOptions common;
    int station = -1; // -1: ModSet.set's default address
    int function = 4;
    int start = 0;
    int count = -1;  // -1: ModSet.set's number of sensors
    int everyMs = 0; // 0: one reading
    int forSeconds = 0;
};

struct ClockOptions {
    CommonOptions common;
    std::string set; // empty: read the clock
};

struct DownloadOptions {
    CommonOptions common;
    std::string pages = "all";
    std::string out;
    bool newOnly = false; // --new: only what came since the archive's last download
    bool fast = false;    // --fast: the next page gapMs after each reply
    int gapMs = -1;       // --gap; -1: the software settings' gap
};

struct DecodeOptions {
    CommonOptions common;
    std::string input;
    std::string out;
    int count = 0; // the device's record count; 0 decodes every record
};

// vetrel-cli archive: the record archive of the program folder (or the one
// --archive names).
struct ArchiveOptions {
    CommonOptions common;
    std::string archive;  // --archive: an SQLite file or an archive.set
    std::string recorder; // --recorder: an archive number or an identity
    std::string from;     // --from, --to: the range of export, both ends included
    std::string to;
    std::string out;
    std::string input; // import: the saved page view
    int count = 0;     // import: the device's record count; 0 decodes every record
};

Status runArchiveRecorders(const ArchiveOptions &options);
Status runArchiveStats(const ArchiveOptions &options);
Status runArchiveExport(const ArchiveOptions &options);
Status runArchiveImport(const ArchiveOptions &options);

Status runPorts(const CommonOptions &options);
Status runRead(const ReadOptions &options, Interrupt &interrupt);
Status runInfo(const CommonOptions &options, Interrupt &interrupt);
Status runClock(const ClockOptions &options, Interrupt &interrupt);
Status runDownload(const DownloadOptions &options, Interrupt &interrupt);
Status runDecode(const DecodeOptions &options);

} // namespace vetrel::cli
