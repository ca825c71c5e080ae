/*
 * Reads and writes the one options record and holds its values in between. load also remembers the
 * folder that save writes to, so it has to run first. It fills the fields without a signal, while
 * the setters for timeout, CRC check and fast download announce real changes; no setter writes the
 * file. Fields are known by position alone, so load and save must keep the same order, and the
 * optional groups at the end shift what a position means.
 */
#include "core/softwareoptions.h"

#include "core/safesave.h"
#include "core/seqfile.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace vetrel {

QString SoftwareOptions::load(const QDir &dir)
{
    // Kept even when the file turns out to be missing, since save builds its path from it.
    m_dir = dir;
    QFile file(dir.filePath(FileName));
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 无法读取（%2），使用默认设置").arg(FileName, file.errorString());
    SeqReader reader(file.readAll());
    // Fields missing at the end keep their defaults, so that an older file
    // still reads once later versions add fields.
    const auto whole = [&reader](int min, int max) -> std::optional<int> {
        // Three outcomes: nullopt once the fields have run out, -1 for a field that is no number
        // or out of range, else the value. Each caller's minimum is 0, so -1 cannot clash with a
        // sound value.
        const std::optional<QString> field = reader.readField();
        if (!field)
            return std::nullopt;
        bool ok = false;
        const int value = field->trimmed().toInt(&ok);
        return ok && value >= min && value <= max ? std::optional<int>(value) : std::optional<int>(-1);
    };
    const std::optional<int> timeout = whole(0, MaxReplyTimeoutMs);
    const std::optional<int> height = whole(0, MaxPanelHeight);
    // The check is 0 or 1; a larger third field is the window's width of
    // a file written before the check existed.
    const std::optional<QString> third = reader.readField();
    std::optional<int> check;
    std::optional<int> windowWidth;
    if (third) {
        bool ok = false;
        const int value = third->trimmed().toInt(&ok);
        // With 1 here the next field is the width; with 1280 this field is the width itself and
        // the next one the height.
        if (ok && (value == 0 || value == 1))
            check = value;
        else if (ok && value > 1 && value <= MaxWindowSide)
            windowWidth = value;
        else
            check = -1;
    }
    // 0,0: no size stored yet, written only in front of the fast download.
    if (!windowWidth)
        windowWidth = whole(0, MaxWindowSide);
    const std::optional<int> windowHeight = whole(0, MaxWindowSide);
    const std::optional<int> fast = whole(0, 1);
    const std::optional<int> gap = whole(0, MaxFastGapMs);
    QStringList bad;
    // A sound field is taken over, a bad one is only named in the warning, and an absent one does
    // neither, so one bad field does not cost the others.
    if (timeout && *timeout >= 0)
        m_replyTimeoutMs = *timeout;
    else if (timeout)
        bad << QStringLiteral("应答超时");
    if (height && *height >= 0)
        m_statusPanelHeight = *height;
    else if (height)
        bad << QStringLiteral("状态面板高度");
    if (check && *check >= 0)
        m_checkMemoryCrc = *check == 1;
    else if (check)
        bad << QStringLiteral("校验存储器应答CRC");
    // 0,0 passes silently as no size; 800,0 or a width without a height is reported.
    if (windowWidth && windowHeight && *windowWidth > 0 && *windowHeight > 0)
        m_windowSize = QSize(*windowWidth, *windowHeight);
    else if (windowWidth && !(windowHeight && *windowWidth == 0 && *windowHeight == 0))
        bad << QStringLiteral("窗口大小");
    if (fast && *fast >= 0)
        m_fastDownload = *fast == 1;
    else if (fast)
        bad << QStringLiteral("快速下载");
    if (gap && *gap >= 0)
        m_fastGapMs = *gap;
    else if (gap)
        bad << QStringLiteral("快速下载间隔");
    if (!bad.isEmpty())
        return QStringLiteral("%1 中的%2无效，已使用默认值").arg(FileName, bad.join(QStringLiteral("、")));
    return {};
}

QString SoftwareOptions::save() const
{
    SeqWriter record;
    record.number(m_replyTimeoutMs).number(m_statusPanelHeight).number(m_checkMemoryCrc ? 1 : 0);
    // With no size, the check on, the fast download off and a gap of 50, the values written are
    // 1000 0 1 0 0 0 50 for a timeout of 1000 and height 0.
    const bool fastFields = m_fastDownload || m_fastGapMs != DefaultFastGapMs;
    if (!m_windowSize.isEmpty())
        record.number(m_windowSize.width()).number(m_windowSize.height());
    else if (fastFields)
        record.number(0).number(0);
    if (fastFields)
        record.number(m_fastDownload ? 1 : 0).number(m_fastGapMs);
    return safeSave(m_dir.filePath(FileName), record.endRecord().data(), {m_dir.absolutePath()});
}

void SoftwareOptions::setReplyTimeoutMs(int ms)
{
    // The same bounds as in load, so that a saved value is not refused at the next start.
    const int bounded = std::clamp(ms, 0, MaxReplyTimeoutMs);
    if (bounded == m_replyTimeoutMs)
        return;
    m_replyTimeoutMs = bounded;
    emit replyTimeoutChanged(bounded);
}

void SoftwareOptions::setCheckMemoryCrc(bool check)
{
    if (check == m_checkMemoryCrc)
        return;
    m_checkMemoryCrc = check;
    emit checkMemoryCrcChanged(check);
}

void SoftwareOptions::setFastDownload(bool fast, int gapMs)
{
    const int bounded = std::clamp(gapMs, 0, MaxFastGapMs);
    if (fast == m_fastDownload && bounded == m_fastGapMs)
        return;
    m_fastDownload = fast;
    m_fastGapMs = bounded;
    emit fastDownloadChanged(fast, bounded);
}

void SoftwareOptions::setStatusPanelHeight(int pixels)
{
    m_statusPanelHeight = std::clamp(pixels, 0, MaxPanelHeight);
}

void SoftwareOptions::setWindowSize(const QSize &size)
{
    // A default QSize counts as empty, which makes save leave the size out.
    m_windowSize = size.isEmpty() ? QSize() : size.boundedTo(QSize(MaxWindowSide, MaxWindowSide));
}

} // namespace vetrel
