// ports: the serial devices of this machine and the COM numbers of ports.set.

#include "cli/commands.h"
#include "cli/console.h"

#include "core/portenumerator.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

namespace vetrel::cli {

namespace {

// The COM numbers the window offers.
constexpr int MaxComNumber = 25;

// Columns padded to the widest entry; CJK characters take two cells.
int cells(const QString &text)
{
    // Each UTF-16 unit from 0x1100 up counts as two cells: 串口号 gives 6, COM3 gives 4.
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

// Needs two passes, as a width is known only after the last row has been seen. Rows may differ in
// length; the widths list grows with the longest one.
void table(const Console &console, const QList<QStringList> &rows)
{
    QList<int> widths;
    for (const QStringList &row : rows)
        for (int i = 0; i < row.size(); ++i) {
            if (widths.size() <= i)
                widths << 0;
            widths[i] = std::max(widths[i], cells(row[i]));
        }
    for (const QStringList &row : rows) {
        QString line;
        for (int i = 0; i < row.size(); ++i) {
            line += row[i];
            // Pads by cells, not characters, plus a gap of two: COM3 in a column 6 cells wide gets
            // 6 - 4 + 2 = 4 spaces. The last column needs no padding.
            if (i + 1 < row.size())
                line += QString(widths[i] - cells(row[i]) + 2, QLatin1Char(' '));
        }
        // An empty last cell would leave the padding before it at the end of the line; trimming
        // removes it.
        console.data(line.trimmed());
    }
}

} // namespace

Status runPorts(const CommonOptions &options)
{
    const Console console(options.quiet, options.json);
    const QDir dir = programFolder(options);
    const PortMap map = loadPortMap(dir);
    // A warning is told and the run goes on with the map as loaded.
    if (!map.warning.isEmpty())
        console.note(map.warning);
    const QList<SerialPortEntry> devices = SystemPortEnumerator().ports();

    if (console.json()) {
        for (const SerialPortEntry &d : devices) {
            // Zero or less stands for no COM number: null in JSON, a dash in the table.
            const int com = portNumberOf(map, d, MaxComNumber);
            console.data(JsonFields{{QStringLiteral("kind"), QStringLiteral("device")},
                                    {QStringLiteral("path"), d.path},
                                    {QStringLiteral("byId"), d.byId},
                                    {QStringLiteral("description"), d.description},
                                    {QStringLiteral("com"), com > 0 ? QJsonValue(com) : QJsonValue()}});
        }
        // Mappings are listed apart from the devices, so one whose device is absent still appears,
        // with present false.
        for (auto it = map.devices.cbegin(); it != map.devices.cend(); ++it)
            console.data(JsonFields{{QStringLiteral("kind"), QStringLiteral("mapping")},
                                    {QStringLiteral("com"), it.key()},
                                    {QStringLiteral("path"), it.value()},
                                    {QStringLiteral("present"), QFileInfo::exists(it.value())}});
        // Ends here so that no table text follows the JSON objects.
        return Status::Done;
    }

    // The headings are a row like the others, so they count for the widths; rows is therefore
    // never empty, and the check below asks devices instead.
    QList<QStringList> rows{
        {QStringLiteral("设备"), QStringLiteral("串口号"), QStringLiteral("说明"), QStringLiteral("by-id 名称")}};
    for (const SerialPortEntry &d : devices) {
        const int com = portNumberOf(map, d, MaxComNumber);
        rows << QStringList{d.path, com > 0 ? QStringLiteral("COM%1").arg(com) : QStringLiteral("-"),
                            d.description.isEmpty() ? QStringLiteral("-") : d.description,
                            d.byId.isEmpty() ? QStringLiteral("-") : d.byId};
    }
    if (devices.isEmpty())
        console.data(QStringLiteral("系统没有报告串口设备"));
    else
        table(console, rows);

    console.data(QString());
    if (map.devices.isEmpty()) {
        console.data(QStringLiteral("ports.set（%1）没有映射；COMn 即 /dev/ttyS(n-1)")
                         .arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("ports.set")))));
        return Status::Done;
    }
    console.data(QStringLiteral("ports.set 的映射（%1）：")
                     .arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("ports.set")))));
    QList<QStringList> mapped;
    // exists follows symbolic links, so a link whose target is gone is shown as absent.
    for (auto it = map.devices.cbegin(); it != map.devices.cend(); ++it)
        mapped << QStringList{QStringLiteral("COM%1").arg(it.key()), it.value(),
                              QFileInfo::exists(it.value()) ? QStringLiteral("已连接") : QStringLiteral("不存在")};
    table(console, mapped);
    return Status::Done;
}

} // namespace vetrel::cli
