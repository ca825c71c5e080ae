#pragma once

#include <QDir>
#include <QObject>
#include <QSize>
#include <QString>

namespace vetrel {

// Settings of this program that the recorder's settings files have no field
// for: the reply timeout, the height of the status panel, whether pages and
// records are checked by their CRC, the window's size and the fast
// download. They live in options.set in the program folder (one record:
// timeout in ms, panel height in pixels, 1 or 0 for the check, then the
// window's width and height once the window was closed, then 1 or 0 for the
// fast download and its gap in ms; a file of an earlier version without the
// check, or with the size right after the height, still reads), apart from
// ModSet.set, whose record form other tools may rely on. The fast download's
// fields are written only when they differ from the defaults, so that the
// record stays the one earlier versions wrote; with no size stored yet the
// size is written as 0,0 in front of them. A missing file means the
// defaults; unlike the start-up files, a damaged one does not stop the
// program.
class SoftwareOptions : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultReplyTimeoutMs = 1000;
    static constexpr int MaxReplyTimeoutMs = 60000;
    static constexpr int MaxPanelHeight = 10000;
    static constexpr int MaxWindowSide = 20000;
    static constexpr int DefaultFastGapMs = 20;
    static constexpr int MaxFastGapMs = 1000;
    static inline const QString FileName = QStringLiteral("options.set");

    explicit SoftwareOptions(QObject *parent = nullptr) : QObject(parent) {}

    // Reads options.set; the warning is empty when the file was fine or
    // missing, else it says what was wrong (the defaults then apply).
    QString load(const QDir &dir);
    // Writes options.set atomically; an empty string means saved.
    QString save() const;

    int replyTimeoutMs() const { return m_replyTimeoutMs; }
    void setReplyTimeoutMs(int ms);
    // 0: collapsed to its title.
    int statusPanelHeight() const { return m_statusPanelHeight; }
    void setStatusPanelHeight(int pixels);
    // "校验存储器应答CRC": on by default; off for a recorder that ends its
    // memory replies in CR LF.
    bool checkMemoryCrc() const { return m_checkMemoryCrc; }
    void setCheckMemoryCrc(bool check);
    // Empty until the window stored its size.
    QSize windowSize() const { return m_windowSize; }
    void setWindowSize(const QSize &size);
    // "快速下载": off by default, since a recorder may rely on the 500 ms
    // pacing; the gap after each reply in ms (0 to MaxFastGapMs).
    bool fastDownload() const { return m_fastDownload; }
    int fastGapMs() const { return m_fastGapMs; }
    void setFastDownload(bool fast, int gapMs);

signals:
    void replyTimeoutChanged(int ms);
    void checkMemoryCrcChanged(bool check);
    void fastDownloadChanged(bool fast, int gapMs);

private:
    QDir m_dir;
    int m_replyTimeoutMs = DefaultReplyTimeoutMs;
    int m_statusPanelHeight = 0;
    bool m_checkMemoryCrc = true;
    QSize m_windowSize;
    bool m_fastDownload = false;
    int m_fastGapMs = DefaultFastGapMs;
};

} // namespace vetrel
