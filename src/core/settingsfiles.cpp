/*
 * Loads and saves the settings files of the program folder. Each loader reads a file whole, takes
 * it apart with SeqReader and returns the first fault as a file name and reason;
 * loadStartupSettings chains the loaders and stops at the first error. User and port files are cut
 * into lines before parsing, so that a damaged record cannot run into the next, while the number
 * files are read field by field across line ends. Writers build the content with SeqWriter and
 * hand it to safeSave with the folder as programDir, so its rules on links apply.
 */
#include "core/settingsfiles.h"

#include "core/safesave.h"
#include "core/seqfile.h"

#include <QFile>
#include <array>

namespace vetrel {

QString SettingsError::message() const
{
    return QStringLiteral("设置文件 %1 有误：%2。\n程序无法启动，请检查程序目录中的该文件。").arg(file, reason);
}

namespace {

// Reads a whole settings file; nothing when it is missing or unreadable.
std::optional<SettingsError> readFile(const QDir &dir, const QString &name, QByteArray &content)
{
    QFile file(dir.filePath(name));
    if (!file.exists())
        return SettingsError{name, QStringLiteral("文件不存在")};
    if (!file.open(QIODevice::ReadOnly))
        return SettingsError{name, QStringLiteral("无法读取（%1）").arg(file.errorString())};
    content = file.readAll();
    return std::nullopt;
}

// Reads N numbers in the order of targets; anything after them is ignored. Each value is stored as
// soon as it is parsed, so after an error the earlier targets are already overwritten and the
// failing one and those after it keep their values.
template <std::size_t N>
std::optional<SettingsError> readNumbers(const QDir &dir, const QString &name, std::array<qint16 *, N> targets)
{
    QByteArray content;
    if (auto error = readFile(dir, name, content))
        return error;
    SeqReader reader(content);
    for (std::size_t i = 0; i < N; ++i) {
        const std::optional<QString> field = reader.readField();
        if (!field)
            return SettingsError{name, QStringLiteral("记录不完整，应有 %1 个数值，只读到 %2 个").arg(N).arg(i)};
        switch (parseInt16(*field, *targets[i])) {
        case NumberError::None: break;
        case NumberError::NotANumber:
            return SettingsError{name, QStringLiteral("第 %1 个字段“%2”不是整数").arg(i + 1).arg(*field)};
        case NumberError::OutOf16Bits:
            return SettingsError{
                name, QStringLiteral("第 %1 个字段 %2 超出 16 位整数范围（-32768 至 32767）").arg(i + 1).arg(*field)};
        }
    }
    return std::nullopt;
}

} // namespace

// Splits the raw bytes before decoding, so one file may mix UTF-8 and GB18030 records. This works
// because neither encoding uses the bytes of CR, LF or the double quote inside a longer character;
// the quote count on the undecoded line relies on the same. CR LF leaves an empty piece between
// its two bytes, which is skipped as blank and not counted in record.
std::optional<QString> parseUserRecords(const QByteArray &content, UserTable &out)
{
    out = {};
    int record = 0;
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype end = start;
        while (end < content.size() && content[end] != '\r' && content[end] != '\n')
            ++end;
        const QByteArray line = content.mid(start, end - start);
        start = end + 1;
        SeqReader blank(line);
        if (blank.atEnd())
            continue;
        ++record;
        bool legacy = false;
        const std::optional<QString> text = decodeRecordText(line, &legacy);
        if (!text)
            return QStringLiteral("第 %1 条记录既不是 UTF-8 也不是 GB18030 编码的文本").arg(record);
        // SeqReader takes bytes and decodes them itself, so the decoded text goes in as UTF-8
        // whatever the line was written in.
        SeqReader reader(text->toUtf8());
        // One record a line: a stray quote or field would otherwise shift
        // every later name onto another account's password.
        if (line.count('"') % 2 != 0)
            return QStringLiteral("第 %1 条记录的双引号不成对").arg(record);
        const QString user = *reader.readField();
        // An empty password has to be quoted: "a","" holds one, while after "a", nothing is left
        // to read and the record counts as incomplete.
        const std::optional<QString> password = reader.readField();
        if (!password)
            return QStringLiteral("第 %1 条记录不完整，缺少密码字段").arg(record);
        if (!reader.atEnd())
            return QStringLiteral("第 %1 条记录的字段多于两个").arg(record);
        // The four lists grow together, so one index names the same record in each of them.
        out.names << user;
        out.passwords << *password;
        out.lines << line;
        out.legacy << legacy;
    }
    // Nothing but line ends is what a cut write leaves, not an empty table.
    if (record == 0 && !content.isEmpty())
        return QStringLiteral("只有空行，没有任何记录");
    return std::nullopt;
}

// mid stops at the end of a list, so a count beyond the number of records returns them all.
UserTable UserTable::first(qsizetype count) const
{
    return UserTable{names.mid(0, count), passwords.mid(0, count), lines.mid(0, count), legacy.mid(0, count)};
}

std::optional<SettingsError> readUserFile(const QString &path, UserTable &out)
{
    const QString name = QFileInfo(path).fileName();
    QByteArray content;
    if (auto error = readFile(QFileInfo(path).dir(), name, content))
        return error;
    if (auto reason = parseUserRecords(content, out))
        return SettingsError{name, *reason};
    // Cut only after the whole file has parsed: a damaged record beyond the first MaxUsers still
    // fails the load.
    out = out.first(MaxUsers);
    return std::nullopt;
}

// The order of the targets is the order of the fields in the file and must match saveCommSet. Both
// are 16 bits wide, so a baud rate of 38400 is refused.
std::optional<SettingsError> loadCommSet(const QDir &dir, StartupSettings &out)
{
    return readNumbers<2>(dir, QStringLiteral("comm.set"), {&out.portNumber, &out.baudRate});
}

std::optional<SettingsError> loadModSet(const QDir &dir, StartupSettings &out)
{
    if (auto error = readNumbers<4>(dir, QStringLiteral("ModSet.set"),
                                    {&out.channelCount, &out.defaultAddress, &out.maxSensors, &out.moduleCount}))
        return error;
    // Each factor fits 16 bits but the product need not: 200 x 200 gives 40000 and is refused. It
    // is computed as int, which holds even -32768 x -32768. The four values are already in out by
    // then.
    const int product = out.liveBoxCount();
    if (product < -32768 || product > 32767)
        return SettingsError{QStringLiteral("ModSet.set"),
                             QStringLiteral("支持传感器数 %1 与模块总数 %2 的乘积 %3 超出 16 位整数范围")
                                 .arg(out.maxSensors)
                                 .arg(out.moduleCount)
                                 .arg(product)};
    return std::nullopt;
}

std::optional<SettingsError> loadStartupSettings(const QDir &dir, StartupSettings &out)
{
    if (auto error = loadCommSet(dir, out))
        return error;
    if (auto error = loadModSet(dir, out))
        return error;

    QByteArray content;
    const QString infoName = QStringLiteral("SetInfo.set");
    if (auto error = readFile(dir, infoName, content))
        return error;
    // Checked here because SeqReader would otherwise fall back to one character per byte and hide
    // the wrong encoding.
    if (!decodeRecordText(content))
        return SettingsError{infoName, QStringLiteral("既不是 UTF-8 也不是 GB18030 编码的文本")};
    SeqReader reader(content);
    // Cleared so that loading into the same settings again does not append to the earlier five
    // fields.
    out.setInfo.clear();
    for (int i = 0; i < 5; ++i) {
        const std::optional<QString> field = reader.readField();
        if (!field)
            return SettingsError{infoName, QStringLiteral("记录不完整，应有 5 个字段，只读到 %1 个").arg(i)};
        out.setInfo << *field;
    }
    return readUserFile(dir.filePath(QStringLiteral("login.set")), out.users);
}

// Values are written without a range check, and loadCommSet refuses any outside 16 bits, so they
// must fit for the file to load again.
QString saveCommSet(const QDir &dir, qint64 portNumber, qint64 baudRate)
{
    return safeSave(dir.filePath(QStringLiteral("comm.set")),
                    SeqWriter().number(portNumber).number(baudRate).endRecord().data(), {dir.absolutePath()});
}

// The argument order is the field order loadModSet expects. As there, each number and the product
// of maxSensors and moduleCount must fit 16 bits for the file to load again.
QString saveModSet(const QDir &dir, qint64 channelCount, qint64 defaultAddress, qint64 maxSensors, qint64 moduleCount)
{
    return safeSave(dir.filePath(QStringLiteral("ModSet.set")),
                    SeqWriter()
                        .number(channelCount)
                        .number(defaultAddress)
                        .number(maxSensors)
                        .number(moduleCount)
                        .endRecord()
                        .data(),
                    {dir.absolutePath()});
}

QString PortMap::resolve(int portNumber) const
{
#ifdef Q_OS_WIN
    return devices.value(portNumber, QStringLiteral("COM%1").arg(portNumber));
#else
    // Port numbers count from 1 and ttyS devices from 0: an unmapped port 4 becomes /dev/ttyS3.
    return devices.value(portNumber, QStringLiteral("/dev/ttyS%1").arg(portNumber - 1));
#endif
}

PortMap loadPortMap(const QDir &dir)
{
    PortMap map;
    QFile file(dir.filePath(QStringLiteral("ports.set")));
    // The file is optional: without it the map stays empty, there is no warning, and resolve gives
    // the default names.
    if (!file.exists())
        return map;
    if (!file.open(QIODevice::ReadOnly)) {
        map.warning = QStringLiteral("ports.set 无法读取：%1").arg(file.errorString());
        return map;
    }
    const QByteArray content = file.readAll();
    QStringList bad;
    int record = 0;
    // One record a line: a record short of its path is skipped alone
    // instead of taking the next line's number for its path and shifting
    // every record after it.
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype end = start;
        while (end < content.size() && content[end] != '\r' && content[end] != '\n')
            ++end;
        SeqReader reader(content.mid(start, end - start));
        start = end + 1;
        if (reader.atEnd())
            continue;
        ++record;
        // atEnd was false, so a first field exists and can be taken without a check.
        const QString number = *reader.readField();
        const std::optional<QString> path = reader.readField();
        qint16 port = 0;
        if (!path || path->isEmpty() || parseInt16(number, port) != NumberError::None || port < 1 || !reader.atEnd()) {
            bad << QString::number(record);
            continue;
        }
        // A later record for the same port replaces the earlier one, which is how a line appended
        // by addPortMapping takes effect.
        map.devices.insert(port, *path);
    }
    if (!bad.isEmpty())
        map.warning = QStringLiteral("ports.set 第 %1 条记录有误，已忽略").arg(bad.join(QStringLiteral("、")));
    return map;
}

QString addPortMapping(const QDir &dir, PortMap &map, int portNumber, const QString &path)
{
    const QString name = dir.filePath(QStringLiteral("ports.set"));
    QByteArray content;
    QFile file(name);
    if (file.exists()) {
        // Giving up here keeps the existing records: going on with empty content would replace the
        // file with the new record alone.
        if (!file.open(QIODevice::ReadOnly))
            return file.errorString();
        content = file.readAll();
        file.close();
        // An unterminated last line would otherwise merge with the new record, and the loader
        // would see one record with too many fields.
        if (!content.isEmpty() && !content.endsWith('\n') && !content.endsWith('\r'))
            content += "\r\n";
    }
    content += SeqWriter().number(portNumber).text(path).endRecord().data();
    if (QString failure = safeSave(name, content, {dir.absolutePath()}); !failure.isEmpty())
        return failure;
    // Updated only after the save succeeded, so a failed save leaves the map as it was.
    map.devices.insert(portNumber, path);
    return {};
}

} // namespace vetrel
