#pragma once

#include <QObject>
#include <QSocketNotifier>

namespace vetrel::cli {

// Ctrl-C (SIGINT) and SIGTERM, turned into a signal of the event loop: the
// handler only writes a byte, so a file being written is finished or not
// begun, never cut, and the work in progress ends through its own code
// (the port closed, nothing half written left behind).
class Interrupt : public QObject {
    Q_OBJECT
public:
    explicit Interrupt(QObject *parent = nullptr);
    ~Interrupt() override;
    Interrupt(const Interrupt &) = delete;
    Interrupt &operator=(const Interrupt &) = delete;

    bool raised() const { return m_raised; }

signals:
    void interrupted();

private:
    void take();

    QSocketNotifier *m_notifier = nullptr;
    bool m_raised = false;
};

} // namespace vetrel::cli
