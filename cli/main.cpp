// vetrel-cli: the recorder from a terminal or a scheduled job, without the
// window. Options are parsed by CLI11; the work is done by the same link,
// frames, download run, decoder and writers as the window's.

#include "cli/clocktext.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/output.h"
#include "cli/pagerange.h"
#include "cli/parseerror.h"
#include "link/transport.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <functional>

using namespace vetrel;
using namespace vetrel::cli;

namespace {

// Heading in the help for the options that the add functions below share. Other options land under
// the default group that run sets through option_defaults.
constexpr const char *CommonGroup = "通用选项";

// Checks whose text stays out of the option column: the descriptions say
// the ranges in words.
CLI::Validator within(int low, int high)
{
    // Both ends are allowed: within(1, 255) takes 1 and 255 and refuses 0 and 256. Emptying the
    // description only hides the range from the help; the check still applies.
    return CLI::Range(low, high).description("");
}

// A CLI11 check from one of the parsers: an empty text means the value is
// good.
template <typename Parse>
CLI::Validator checkWith(Parse parse, const std::string &name)
{
    // The parser is captured by value, since the check runs long after this function has returned.
    // Parse must return a variant with exactly one QString alternative, which is the fault. Only
    // that fault is used here: a good result is dropped and the option keeps the text as typed.
    return CLI::Validator(
        [parse](std::string &value) -> std::string {
            const auto parsed = parse(QString::fromStdString(value));
            // get_if gives null when the variant holds the parsed value, so a non-null pointer is
            // the parser's message.
            if (const QString *fault = std::get_if<QString>(&parsed))
                return fault->toStdString();
            return {};
        },
        "", name);
}

// Runs while the command line is parsed, so a wrong extension ends as a usage error before the
// command starts. It looks at the name only, not at the folder or at an existing file.
CLI::Validator outputCheck()
{
    return CLI::Validator(
        [](std::string &value) -> std::string {
            const QString path = QString::fromStdString(value);
            return outputKindOf(path) ? std::string() : unknownOutputText(path).toStdString();
        },
        "", "输出文件");
}

// The option is bound to common.dir by reference, so common must outlive both the parse and the
// command. An absent --dir leaves the text empty and the directory check does not run;
// programFolder then passes the empty text on to chooseProgramFolder.
void addFolder(CLI::App &sub, CommonOptions &common)
{
    sub.add_option("--dir", common.dir,
                   "程序文件夹（默认为本程序所在的文件夹，安装版为\n~/.local/share/vetrel），其中的 "
                   "comm.set、ports.set\n和 ModSet.set 给出默认值")
        ->type_name("DIR")
        ->check(CLI::ExistingDirectory.description(""))
        ->group(CommonGroup);
}

// Adds --dir as well, through addFolder. A subcommand that calls this must not call addFolder
// itself, because CLI11 throws when the same option name is added twice.
void addPort(CLI::App &sub, CommonOptions &common)
{
    CLI::Option *port = sub.add_option("--port", common.port, "串口设备，例如 /dev/ttyUSB0（只写名称时在 /dev 下）")
                            ->type_name("DEV")
                            ->group(CommonGroup);
    // The lower bound of 1 keeps 0 free as the mark for "not given", which choosePort tests to
    // fall back on comm.set. --timeout below and replyTimeoutMs rely on the same rule.
    CLI::Option *com =
        sub.add_option("--com", common.com, "串口号 COMn（1 到 255），经 ports.set 映射到设备\n（默认取自 comm.set）")
            ->type_name("N")
            ->check(within(1, Transport::MaxPortNumber))
            ->group(CommonGroup);
    // Giving both would leave two answers to which device is meant, so CLI11 refuses the pair.
    // With neither, choosePort takes the port number of comm.set.
    port->excludes(com);
    sub.add_option("--baud", common.baud, "波特率，9600 或 19200（默认取自 comm.set）")
        ->type_name("BAUD")
        ->check(CLI::IsMember({9600, 19200}).description(""))
        ->group(CommonGroup);
    addFolder(sub, common);
    sub.add_option("--timeout", common.timeoutMs,
                   "等待一次应答的毫秒数，1 到 60000\n（默认为软件设置 options.set 的值，没有时 1000）")
        ->type_name("MS")
        ->check(within(1, MaxTimeoutMs))
        ->group(CommonGroup);
}

void addJson(CLI::App &sub, CommonOptions &common)
{
    sub.add_flag("--json", common.json, "每行输出一个 JSON 对象，便于脚本处理")->group(CommonGroup);
}

void addQuiet(CLI::App &sub, CommonOptions &common)
{
    sub.add_flag("-q,--quiet", common.quiet, "不显示进度和提示，只显示错误")->group(CommonGroup);
}

// CLI11 pads the option column by bytes; Chinese labels take three bytes
// and two cells each, so the column is padded by cells here.
class Formatter : public CLI::Formatter {
public:
    // The first text of each pair is the key CLI11 looks up, so it must stay in English exactly as
    // written; only the second is shown. The width is handed to the base class too, so that
    // whatever it lays out itself agrees with row.
    Formatter()
    {
        label("Usage", "用法");
        label("OPTIONS", "选项");
        label("SUBCOMMAND", "子命令");
        label("SUBCOMMANDS", "子命令");
        label("Positionals", "参数");
        label("REQUIRED", "（必填）");
        label("Excludes", "不可同用");
        label("Needs", "需要");
        column_width(ColumnWidth);
    }

    // Option descriptions are not wrapped, unlike those of subcommands. A long one needs its own
    // \n in the text given to add_option, and row indents what follows.
    std::string make_option(const CLI::Option *opt, bool is_positional) const override
    {
        return row("  " + make_option_name(opt, is_positional) + make_option_opts(opt), make_option_desc(opt));
    }

    std::string make_subcommand(const CLI::App *sub) const override
    {
        return row("  " + sub->get_display_name(true), wrapped(sub->get_description()));
    }

private:
    static constexpr std::size_t ColumnWidth = 30;
    // Descriptions of no line breaks of their own are wrapped to this many
    // cells, so a long one stays in its column on an 80-cell terminal.
    static constexpr std::size_t LineWidth = 78;

    // The left text, padded to the column (or on a line of its own when it
    // is wider), then the description, every line of it in the column.
    static std::string row(const std::string &left, const std::string &desc)
    {
        // A left text of 13 cells gets 17 spaces, and one of 29 still gets a single space. From 30
        // cells on nothing would separate it from the description, which therefore starts on the
        // next line.
        const std::size_t width = cells(left);
        std::string out = left;
        if (width >= ColumnWidth)
            out += "\n" + std::string(ColumnWidth, ' ');
        else
            out += std::string(ColumnWidth - width, ' ');
        // Going byte by byte is sound in UTF-8: the bytes of a multi-byte character are all above
        // 0x7F, so none of them can be mistaken for a line break.
        for (const char c : desc) {
            out += c;
            if (c == '\n')
                out += std::string(ColumnWidth, ' ');
        }
        return out + "\n";
    }

    // A text with a line break of its own is taken as laid out by hand and returned unchanged.
    // Otherwise it is cut at whichever character no longer fits, without regard to words, which
    // suits Chinese text.
    static std::string wrapped(const std::string &desc)
    {
        if (desc.find('\n') != std::string::npos)
            return desc;
        QString out;
        std::size_t n = 0;
        for (const QChar c : QString::fromStdString(desc)) {
            // The same width rule as in cells; the two must change together, or wrapped lines and
            // padding would disagree.
            const std::size_t w = c.unicode() >= 0x1100 ? 2 : 1;
            // The room is 78 - 30 = 48 cells, so 24 wide characters fill a line and the 25th
            // starts a new one. The test comes before the character is added: at 47 cells a wide
            // one would make 49, so the line ends one cell short.
            if (n + w > LineWidth - ColumnWidth) {
                out += QLatin1Char('\n');
                n = 0;
            }
            out += c;
            n += w;
        }
        return out.toStdString();
    }

    // Terminal cells of a UTF-8 text: two for the wide (CJK) characters.
    static std::size_t cells(const std::string &text)
    {
        // The text is decoded first, because size() would count bytes: "用法" is 6 bytes but 4
        // cells, and padding by bytes would come out 2 spaces short.
        std::size_t n = 0;
        for (const QChar c : QString::fromStdString(text))
            n += c.unicode() >= 0x1100 ? 2 : 1;
        return n;
    }
};

// Installed as the app's failure message, so CLI11 calls it for faults but not when help was asked
// for. It builds the hint from the subcommand already recognised: a bad option after read points
// to "vetrel-cli read --help", while a fault before any subcommand points to "vetrel-cli --help".
std::string failureText(const CLI::App *app, const CLI::Error &e)
{
    std::string help = "vetrel-cli";
    for (const CLI::App *sub : app->get_subcommands())
        help += " " + sub->get_name();
    // What CLI11 did not take, from the innermost subcommand out.
    QStringList unparsed;
    for (const std::string &arg : app->remaining(true))
        unparsed << QString::fromStdString(arg);
    // parseErrorText gets the name of CLI11's error class, its English message and the leftover
    // arguments, and returns the text shown to the user.
    const QString text = parseErrorText(QString::fromStdString(e.get_name()), QString::fromUtf8(e.what()), unparsed);
    return "vetrel-cli: " + text.toStdString() + "\n运行 " + help + " --help 查看用法\n";
}

// The exit states are written out by hand here, while exitCode supplies the real numbers; a change
// to one needs the other. CLI11 hands this footer down to subcommands that set none of their own.
const char *MainFooter = R"(示例：
  vetrel-cli ports
  vetrel-cli read --com 4 --every 1000 --for 60
  vetrel-cli info --port /dev/ttyUSB0 --json
  vetrel-cli clock --set now
  vetrel-cli download --out /srv/records/recorder.xls
  vetrel-cli decode saved.txt --out saved.csv
  vetrel-cli archive stats

数据写到标准输出或输出文件，提示和错误写到标准错误。
退出状态：0 完成；1 用法错误；2 串口无法打开；3 记录仪重试后仍无应答；
4 输出文件无法写入；5 已写入，但读到的记录少于记录仪的记录总数；
130 被 Ctrl-C（或 SIGTERM）中断。
每个子命令的选项见 vetrel-cli 子命令 --help。)";

// The times follow from the page count: 512 pages at 500 ms each make 256 s, and 81 s for the fast
// run is about 158 ms a page. They need recalculating if the beat changes.
const char *DownloadFooter = R"(页数：
  all    从第 1 页读到记录指针所在的页（默认；先读取记录总数及记录指针，
         与窗口的“读取所有记录”相同；指针为 0 时只读第 1 页）
  N      只读第 N 页（1 到 512）
  N-M    读第 N 页到第 M 页

输出格式由扩展名决定：
  .xls   EXCEL 工作簿，与窗口“处理并导出EXCEL文件”的内容相同
         （第一行的传感器序列号为空，如同窗口未读取序列号时）
  .csv   记录的 CSV 文件（UTF-8）
  .txt   原始页数据（窗口“数据源”中的文本），可以以后用 decode 处理

--new（下载新记录，与窗口的“下载新记录”相同）：先读取记录总数及记录指针和出厂日期，
在记录档案中找到此记录仪的上次下载；记录总数和记录指针都没有变小时，只读从上次
记录指针所在的页到当前记录指针所在的页，输出文件只含上次记录指针之后的记录（.txt
为从该处起的原始页数据）；存储器已清空、没有上次下载或是另一台记录仪时读全部记录，
与不加 --new 相同。读到的页都存入记录档案，已有的记录不重复存储。

每 500 毫秒读一页（与窗口相同），512 页约需 256 秒；一页 2 秒没有应答就重读，
重试 3 次后停止（--timeout 可改等待时间）。--fast 时收到一页即读下一页
（19200 波特时 512 页约需 81 秒），校验和重试不变；记录仪需要 500 毫秒的
节拍时不要用。按 Ctrl-C 中断时不留下输出文件，已有的同名文件保持不变。)";

// In the sample line, values and raw match by position: raw 2345 stands for 23.45, and 65535 for
// null. Scripts depend on these keys, so this text must follow what runRead prints.
const char *ReadFooter = R"(先输出一行列名（时间，然后各路在窗口中的编号 1#、2#……；--json 或 --quiet
时没有），之后每次读取输出一行：本地时间，然后各路数值（℃，与窗口的显示规则
相同，但没有传感器的通道为空），以制表符分隔。--json 时每行一个对象：
  {"time":"2024-05-01T08:00:00+08:00","station":1,"start":0,"values":[23.45,null],"raw":[2345,65535]}
raw 为收到的 16 位原始值，65535 表示该通道没有传感器（values 中为 null）。

示例：
  vetrel-cli read --com 4
  vetrel-cli read --port /dev/ttyUSB0 --every 1000 --for 3600 --json >> live.jsonl)";

const char *InfoFooter = R"(--json 时输出一个对象，键为 count、pointer、downloadPages（download --pages all
将读取的页数）、interval、storageMode、lcdContrast、
maxSensors、address、factoryDate、factoryNumber、clock（设备时钟，无效时为 null）、
weekday（1 为星期日）、clockOffsetSeconds（设备时钟减电脑时钟的秒数，正数表示设备快）
和 computerTime（读到设备时钟时电脑的时间）。)";

const char *ClockFooter = R"(示例：
  vetrel-cli clock                                  显示设备时钟及其偏差
  vetrel-cli clock --set now                        按电脑时钟校准
  vetrel-cli clock --set "2024-05-01 08:00:00")";

const char *ArchiveFooter = R"(记录档案默认为程序文件夹中的 archive.sqlite；程序文件夹中有 archive.set 时用它指定的
数据库（PostgreSQL 或另一个 SQLite 文件）。--archive 指定另一个 .sqlite 文件或 archive.set。

--recorder 为 recorders 列出的编号，或记录仪的身份：
  addr=站号                            未读到出厂信息的记录仪
  addr=站号,no=出厂编号,date=yyyy-MM-dd

示例：
  vetrel-cli archive recorders
  vetrel-cli archive stats
  vetrel-cli archive export --recorder 1 --from 2024-05-01 --to 2024-05-31 --out may.xls
  vetrel-cli archive import memory.txt --recorder addr=250,no=300,date=2015-10-12)";

const char *DecodeFooter = R"(示例：
  vetrel-cli download --out memory.txt
  vetrel-cli decode memory.txt --out memory.xls)";

// Describes all subcommands to CLI11, parses, and only then runs the one chosen. The option
// structures are locals here and are captured by reference in the callbacks, so the command has to
// run before this function returns.
int run(int argc, char **argv)
{
    // Must exist before a command runs: programFolder asks for the executable's folder, which Qt
    // knows only once there is an application object.
    QCoreApplication qtApp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vetrel-cli"));

    CLI::App app("数字多路温度记录仪的命令行工具：查看串口，读取实时数据、设备设置和时钟，"
                 "校准时钟，下载记录存储器并导出为 EXCEL 或 CSV，查看和导出记录档案。",
                 "vetrel-cli");
    // From here to the footer, the settings must precede the first add_subcommand. CLI11 copies
    // the formatter, option defaults, help flag and footer into a subcommand when it is created,
    // so a later change would not reach it.
    app.formatter(std::make_shared<Formatter>());
    app.option_defaults()->group("选项");
    app.set_help_flag("-h,--help", "显示帮助并退出");
    // Exactly one subcommand is required, which guarantees that command below is set whenever the
    // parse succeeds.
    app.require_subcommand(1);
    app.failure_message(failureText);
    app.footer(MainFooter);

    // Filled by the callback of the chosen subcommand during the parse and called after it. The
    // delay keeps the work outside the handler for parse errors and lets the signal setup come
    // first.
    std::function<Status(Interrupt &)> command;

    CommonOptions portsOptions;
    CLI::App *ports = app.add_subcommand("ports", "列出系统报告的串口设备，以及 ports.set 中的串口号映射");
    addJson(*ports, portsOptions);
    addFolder(*ports, portsOptions);
    // Clears the main footer, which would otherwise be inherited and repeat the general examples
    // here.
    ports->footer("");
    ports->callback([&] { command = [&](Interrupt &) { return runPorts(portsOptions); }; });

    ReadOptions readOptions;
    CLI::App *read = app.add_subcommand("read", "读取实时温度：每次读取一行，先是本地时间，再是各路数值（℃）");
    read->add_option("--station", readOptions.station, "设备地址（站号），0 到 255（默认取自 ModSet.set）")
        ->type_name("N")
        ->check(within(0, 255));
    // capture_default_str shows the present value of the variable in the help, so the default is
    // stated once, in ReadOptions. --station and --count go without it, as theirs come from
    // ModSet.set at run time.
    read->add_option("--start", readOptions.start, "起始地址（第一个寄存器），0 到 255")
        ->type_name("R")
        ->check(within(0, 255))
        ->capture_default_str();
    // The limit is enforced from MaxLiveCount but the description spells it out. Since within
    // hides the range from the help, that wording is all the user sees and must follow the
    // constant.
    read->add_option("--count", readOptions.count, "数据个数，1 到 125（默认为 ModSet.set 的传感器数）")
        ->type_name("N")
        ->check(within(1, MaxLiveCount));
    read->add_option("--function", readOptions.function, "功能码，0 到 255")
        ->type_name("F")
        ->check(within(0, 255))
        ->capture_default_str();
    // The pointer is kept for --for, which needs this option. The upper bound of 86400000 ms is
    // one day.
    CLI::Option *every =
        read->add_option("--every", readOptions.everyMs, "每隔 MS 毫秒（至少 50）读一次，直到按 Ctrl-C")
            ->type_name("MS")
            ->check(within(50, 86400000));
    // Refused without --every, since a single reading has no duration to limit. The dependency
    // goes one way: --every alone runs until Ctrl-C. The upper bound of 31536000 s is 365 days.
    read->add_option("--for", readOptions.forSeconds, "与 --every 同用：S 秒后结束")
        ->type_name("S")
        ->check(within(1, 31536000))
        ->needs(every);
    addPort(*read, readOptions.common);
    addJson(*read, readOptions.common);
    addQuiet(*read, readOptions.common);
    read->footer(ReadFooter);
    read->callback([&] { command = [&](Interrupt &i) { return runRead(readOptions, i); }; });

    CommonOptions infoOptions;
    CLI::App *info = app.add_subcommand("info", "显示记录总数和指针、记录时间、存储模式、对比度、最大传感器数、"
                                                "设备地址、出厂日期和编号、设备时钟及其与电脑时钟的偏差");
    addPort(*info, infoOptions);
    addJson(*info, infoOptions);
    addQuiet(*info, infoOptions);
    info->footer(InfoFooter);
    info->callback([&] { command = [&](Interrupt &i) { return runInfo(infoOptions, i); }; });

    ClockOptions clockOptions;
    CLI::App *clock = app.add_subcommand("clock", "显示设备时钟；加 --set 时写入设备时钟");
    // The check refuses a malformed time while parsing, before the recorder is contacted. What
    // reaches runClock is still the text, "now" included.
    clock
        ->add_option("--set", clockOptions.set,
                     "写入设备时钟：now 为电脑的当前时间，或 \"yyyy-MM-dd HH:mm:ss\"（本地时间）")
        ->type_name("TIME")
        ->check(checkWith(parseClockSetting, "TIME"));
    addPort(*clock, clockOptions.common);
    addJson(*clock, clockOptions.common);
    addQuiet(*clock, clockOptions.common);
    clock->footer(ClockFooter);
    clock->callback([&] { command = [&](Interrupt &i) { return runClock(clockOptions, i); }; });

    DownloadOptions downloadOptions;
    CLI::App *download = app.add_subcommand("download", "按页下载记录存储器，处理数据并写入输出文件");
    download->add_option("--pages", downloadOptions.pages, "要读的页：all、N 或 N-M")
        ->type_name("PAGES")
        ->check(checkWith(parsePages, "PAGES"))
        ->capture_default_str();
    download->add_flag("--new", downloadOptions.newOnly, "只读上次下载（记录档案中）后的新记录");
    download->add_option("-o,--out", downloadOptions.out, "输出文件：.xls、.csv 或 .txt")
        ->type_name("FILE")
        ->required()
        ->check(outputCheck());
    CLI::Option *fast = download->add_flag("--fast", downloadOptions.fast,
                                           "快速下载：收到一页的应答后隔 --gap 毫秒即读下一页，\n不等 500 毫秒的节拍");
    // Meaningless without the fast run, so needs makes CLI11 refuse it alone. Unlike --timeout, 0
    // is a value the user may give here: read the next page at once.
    download
        ->add_option(
            "--gap", downloadOptions.gapMs,
            "与 --fast 同用：收到应答后等待的毫秒数，0 到 1000\n（默认为软件设置 options.set 的值，没有时 20）")
        ->type_name("MS")
        ->check(within(0, SoftwareOptions::MaxFastGapMs))
        ->needs(fast);
    addPort(*download, downloadOptions.common);
    addQuiet(*download, downloadOptions.common);
    download->footer(DownloadFooter);
    download->callback([&] { command = [&](Interrupt &i) { return runDownload(downloadOptions, i); }; });

    DecodeOptions decodeOptions;
    CLI::App *decode = app.add_subcommand("decode", "处理保存的原始页数据（download 写出的 .txt），写入输出文件");
    decode->add_option("PAGEVIEW", decodeOptions.input, "原始页数据文件（至多 64 MB）")
        ->type_name("FILE")
        ->required()
        ->check(CLI::ExistingFile.description(""));
    decode->add_option("-o,--out", decodeOptions.out, "输出文件：.xls、.csv 或 .txt")
        ->type_name("FILE")
        ->required()
        ->check(outputCheck());
    decode->add_option("--count", decodeOptions.count, "只处理前 N 条记录（记录仪的记录总数，0 到 65535；0 为全部）")
        ->type_name("N")
        ->check(within(0, 65535))
        ->capture_default_str();
    addFolder(*decode, decodeOptions.common);
    addQuiet(*decode, decodeOptions.common);
    decode->footer(DecodeFooter);
    decode->callback([&] { command = [&](Interrupt &) { return runDecode(decodeOptions); }; });

    // One structure serves all four archive subcommands, and --recorder and PAGEVIEW are bound to
    // the same fields from more than one of them. That works because exactly one subcommand can be
    // chosen, so only its options are written.
    ArchiveOptions archiveOptions;
    CLI::App *archive =
        app.add_subcommand("archive", "记录档案：历次下载的记录；列出记录仪、统计、按时间导出、导入保存的原始页数据");
    archive->require_subcommand(1);
    archive->footer(ArchiveFooter);
    // Sets what the four have in common. --json is left to the two that list something, since
    // export and import do not offer it.
    auto archiveCommon = [&](CLI::App &sub) {
        sub.add_option("--archive", archiveOptions.archive,
                       "记录档案：.sqlite 文件或 archive.set\n（默认取自程序文件夹）")
            ->type_name("FILE")
            ->group(CommonGroup);
        addFolder(sub, archiveOptions.common);
        addQuiet(sub, archiveOptions.common);
        sub.footer(ArchiveFooter);
    };
    CLI::App *recorders =
        archive->add_subcommand("recorders", "列出档案中的记录仪：编号、站号、出厂编号和日期、下载次数");
    archiveCommon(*recorders);
    addJson(*recorders, archiveOptions.common);
    recorders->callback([&] { command = [&](Interrupt &) { return runArchiveRecorders(archiveOptions); }; });
    CLI::App *stats = archive->add_subcommand("stats", "每台记录仪的记录条数、最早和最晚的记录时间");
    archiveCommon(*stats);
    addJson(*stats, archiveOptions.common);
    stats->callback([&] { command = [&](Interrupt &) { return runArchiveStats(archiveOptions); }; });
    CLI::App *archiveExport = archive->add_subcommand("export", "把一台记录仪一段时间的记录写入 .xls 或 .csv 文件");
    archiveExport->add_option("--recorder", archiveOptions.recorder, "记录仪：编号或身份（见下）")
        ->type_name("ID")
        ->required();
    archiveExport->add_option("--from", archiveOptions.from, "起始时间（含），yyyy-MM-dd[ HH:mm[:ss]]")
        ->type_name("TIME");
    archiveExport->add_option("--to", archiveOptions.to, "结束时间（含）；只写日期时到当天结束")->type_name("TIME");
    // outputCheck is not used here because it would let .txt through, which this export does not
    // offer.
    archiveExport->add_option("-o,--out", archiveOptions.out, "输出文件：.xls 或 .csv")->type_name("FILE")->required();
    archiveCommon(*archiveExport);
    archiveExport->callback([&] { command = [&](Interrupt &) { return runArchiveExport(archiveOptions); }; });
    CLI::App *archiveImport =
        archive->add_subcommand("import", "处理保存的原始页数据并存入档案（已有的记录不重复存入）");
    archiveImport->add_option("PAGEVIEW", archiveOptions.input, "原始页数据文件")
        ->type_name("FILE")
        ->required()
        ->check(CLI::ExistingFile.description(""));
    archiveImport->add_option("--recorder", archiveOptions.recorder, "记录仪：编号或身份（见下）")
        ->type_name("ID")
        ->required();
    archiveImport->add_option("--count", archiveOptions.count, "只处理前 N 条记录（0 到 65535；0 为全部）")
        ->type_name("N")
        ->check(within(0, 65535))
        ->capture_default_str();
    archiveCommon(*archiveImport);
    archiveImport->callback([&] { command = [&](Interrupt &) { return runArchiveImport(archiveOptions); }; });
    // A subcommand's help flag is created before it takes over the option defaults, so it misses
    // the default group and has to be moved by hand. A new archive subcommand belongs in this
    // list, or its help would show stray headings.
    for (CLI::App *sub : {recorders, stats, archiveExport, archiveImport}) {
        sub->group("子命令");
        sub->get_help_ptr()->group("选项");
    }

    // The same for the first level, archive itself included.
    for (CLI::App *sub : {ports, read, info, clock, download, decode, archive}) {
        sub->group("子命令");
        sub->get_help_ptr()->group("选项");
    }

    try {
        // A request for help also arrives as a ParseError, with exit code 0. app.exit prints the
        // help or the failure text; CLI11's own non-zero codes are then replaced by the single
        // usage status that the footer documents.
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // Help asked for is done; every other fault is wrong usage.
        return app.exit(e) == 0 ? exitCode(Status::Done) : exitCode(Status::Usage);
    }

    // Output to a closed pipe (vetrel-cli read | head) ends quietly.
    std::signal(SIGPIPE, SIG_DFL);
    // Created only once the command line is accepted, and kept until the command has returned.
    Interrupt interrupt;
    return exitCode(command(interrupt));
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        // Nothing the commands do throws; this is a fault of the option
        // definitions or of memory.
        std::fprintf(stderr, "vetrel-cli: %s\n", e.what());
        return exitCode(Status::Usage);
    }
}
