#include "sensors/serialfile.h"

#include "core/safesave.h"
#include "core/seqfile.h"

#include <QDir>
#include <QStringDecoder>

namespace vetrel {

QString serialFileFormatError()
{
    return QStringLiteral("输入的文件数据格式有误！请检查");
}

QString serialFileFolder(const QString &programDir)
{
    return QDir(programDir).filePath(QStringLiteral("txt"));
}

QString serialFileOpenTitle()
{
    return QStringLiteral("打开文件");
}

QString serialFileOpenFilter()
{
    return QStringLiteral("序列号文件 (*.txt);;所有文件（*） (*)");
}

QString serialFileSaveFilter()
{
    return QStringLiteral("txt (*.txt)");
}

QString decodeSerialFile(const QByteArray &content)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(content);
    if (!utf8.hasError())
        return text;
    QStringDecoder codePage("GB18030");
    if (codePage.isValid())
        return codePage.decode(content);
    // Without a GB18030 converter every byte still keeps a character of its
    // own, so hex serial numbers read the same.
    return QString::fromLatin1(content);
}

SerialFileImport readSerialFile(const QByteArray &content)
{
    SerialFileImport result;
    // One value a line: a line left empty is a sensor without a serial
    // number, not a line to pass over, or every later serial number would
    // be filed under the sensor before its own.
    SeqReader reader(decodeSerialFile(content).toUtf8(), SeqReader::BlankLines::Fields);

    const std::optional<QString> first = reader.readField();
    qint16 count = 0;
    if (!first || parseInt16(*first, count) != NumberError::None)
        return result;
    result.count = count;
    result.lines << QStringLiteral("该设备共有%1个传感器").arg(count);

    for (int b = 1; b <= count; ++b) {
        if (b > MaxListedSerial)
            return result;
        const std::optional<QString> serial = reader.readField();
        if (!serial)
            return result;
        result.serials << *serial;
        result.lines << QStringLiteral("%1#: %2").arg(b, 2, 10, QLatin1Char('0')).arg(*serial);
    }

    result.boxes = serialBoxesFrom(result.serials.value(0));
    result.complete = result.boxes.has_value();
    return result;
}

QByteArray serialFileContent(int maxSensors, const SensorSerials &serials)
{
    SeqWriter writer;
    writer.number(maxSensors).endRecord();
    // Entries beyond the table were never read and go out empty.
    for (int k = 1; k <= maxSensors; ++k)
        writer.text(serials.serial(k)).endRecord();
    return writer.data();
}

QString serialFileSavePath(const QString &chosen)
{
    if (chosen.endsWith(QLatin1String(".txt"), Qt::CaseSensitive))
        return chosen;
    return chosen + QLatin1String(".txt");
}

QString writeSerialFile(const QString &path, const QByteArray &content, const QString &programDir)
{
    return safeSave(path, content, {programDir});
}

QString serialFileSaveError(const QString &path, const QString &reason)
{
    return QStringLiteral("序列号文件保存失败：%1（%2）").arg(path, reason);
}

} // namespace vetrel
