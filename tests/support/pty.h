#pragma once

#include <QByteArray>
#include <QString>

namespace vetrel::test {

// A pseudo-terminal pair: the program opens slavePath() like any serial
// device, the test plays the far end on the master side.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }

    void write(const QByteArray &bytes);
    // Reads until count bytes arrived or the deadline passed, running the
    // event loop meanwhile so the program can send.
    QByteArray read(int count, int timeoutMs = 3000);
    // The far end hangs up, as a pulled-out adapter would.
    void closeMaster();

private:
    int m_master = -1;
    QString m_slavePath;
};

} // namespace vetrel::test
