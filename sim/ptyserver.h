#pragma once

#include "sim/engine.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>

class QSocketNotifier;

namespace vetrel::sim {

// Serves the engine on the master side of a pseudo-terminal. The slave side
// is what a serial program opens. Single-threaded, driven by the event loop.
class PtyServer : public QObject {
    Q_OBJECT

public:
    // A request left incomplete this long is abandoned.
    static constexpr int kStallMs = 100;

    explicit PtyServer(SimEngine &engine, QObject *parent = nullptr);
    ~PtyServer() override;

    bool open(QString *error);
    QString slavePath() const { return m_slavePath; }

private:
    void onReadable();
    void onWritable();
    void onQuiet();
    void sendDue();
    void schedule(const QList<Transmission> &transmissions);
    void write(const QByteArray &bytes);
    void flushOutput();

    struct Pending {
        qint64 due = 0;
        QByteArray bytes;
    };

    SimEngine &m_engine;
    int m_master = -1;
    // Held open so that the master never sees the line hang up while the
    // program closes and reopens its port.
    int m_slave = -1;
    QString m_slavePath;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer m_quiet;
    QTimer m_sendTimer;
    QTimer m_retry;
    QTimer m_recording;
    QElapsedTimer m_elapsed;
    std::deque<Pending> m_pending;
    qint64 m_lastDue = 0;
    QByteArray m_output;
};

} // namespace vetrel::sim
