#pragma once

// Shared by the tests of the record-memory panels: the whole program on the
// fake serial device, optionally with the recorder simulator's engine
// behind it, and short hands for the controls the tests read and click.

#include "core/sharedstate.h"
#include "downloadrig.h"
#include "live/livepanel.h"
#include "records/pagedownload.h"
#include "records/recorddownload.h"
#include "support/programfixture.h"
#include "ui/lampstack.h"
#include "ui/pageview.h"
#include "ui/progressbox.h"
#include "ui/widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace recordstest {

// Pacing and reply timeout for runs in the window: quick, with a timeout
// far above a reply's way through the event loop.
inline constexpr RunTiming WindowTiming{5, 250, 3};

class WindowRig {
public:
    using Hold = SimRig::Hold;

    // Starts the program; false when start-up failed.
    bool start()
    {
        if (!f.start())
            return false;
        device = &f.device();
        pages()->setTiming(WindowTiming);
        records()->setTiming(WindowTiming);
        return f.transport().portOpen();
    }

    // Puts the simulator's engine behind the fake device: every request
    // written reaches it, its replies come back through the event loop.
    void serve(const sim::RecorderConfig &config, QList<sim::LineFault> faults = {})
    {
        engine = std::make_unique<sim::SimEngine>(config, std::move(faults));
        device->responder = [this](const QByteArray &request) {
            for (const sim::Transmission &t : engine->receive(request)) {
                const int held = hold ? hold(request, t.bytes) : 0;
                if (held < 0)
                    continue;
                QTimer::singleShot(t.delayMs + held, device, [this, bytes = t.bytes] {
                    if (device->isOpen())
                        device->inject(bytes);
                });
            }
            return QByteArray();
        };
    }
    const QByteArray &memory() const { return engine->recorder().memory(); }

    PageDownload *pages() { return f.window().findChild<PageDownload *>(); }
    RecordDownload *records() { return f.window().findChild<RecordDownload *>(); }

    QLineEdit *box(const QString &name) { return f.find<QLineEdit>(name); }
    QString text(const QString &name) { return box(name)->text(); }
    void setText(const QString &name, const QString &text) { box(name)->setText(text); }
    QPushButton *button(const QString &name) { return f.find<QPushButton>(name); }
    void click(const QString &name) { f.click(name); }

    ProgressBox *progress() { return f.window().views().progress; }
    QString pageView() { return f.window().views().txtReceive->text(); }
    QString recordView() { return f.window().views().txtHaveDone->toPlainText(); }
    QString state() { return f.find<QPlainTextEdit>(QStringLiteral("txtState"))->toPlainText(); }
    QString command() { return f.find<QLineEdit>(QStringLiteral("txtCommand"))->text(); }
    SessionState &session() { return f.window().session(); }
    RecordTable &table() { return f.window().records(); }

    // The progress box as one line: Label5_0, lblCountIC, Label4_3, Label6.
    QString progressLine()
    {
        ProgressBox *box = progress();
        return box->Label5_0()->text() + QLatin1Char('|') + box->lblCountIC()->text() + QLatin1Char('|') +
               box->Label4_3()->text() + QLatin1Char('|') + box->Label6()->text();
    }

    // Count and pointer as the device has them, through the panel.
    bool readCountAndPointer(int waitMs = 3000)
    {
        setText(QStringLiteral("txtRecPoint"), QString());
        click(QStringLiteral("cmdPoint"));
        return QTest::qWaitFor([this] { return !text(QStringLiteral("txtRecPoint")).isEmpty(); }, waitMs);
    }

    // Runs the event loop until the run has ended (true) or the time is up.
    static bool waitForEnd(RequestRun *run, int timeoutMs) { return !run->running() || waitForRunEnd(*run, timeoutMs); }

    // The maximum number of sensors as the device settings panel shows it
    // (txtShowSensorNum), which the record read takes.
    void showSensors(int sensors) { setText(QStringLiteral("txtShowSensorNum"), QString::number(sensors)); }

    test::ProgramFixture f;
    test::FakeSerialDevice *device = nullptr;
    std::unique_ptr<sim::SimEngine> engine;
    Hold hold;
};

// The commands of the three panels other than stop.
inline const QStringList RecordMemoryCommands = {
    QStringLiteral("cmdPoint"),       QStringLiteral("cmdWritePoint"), QStringLiteral("cmdWriteREC"),
    QStringLiteral("cmdReadEEPROM"),  QStringLiteral("cmdReadAll"),    QStringLiteral("cmdReadFirstPage"),
    QStringLiteral("CmdCurrentPage"), QStringLiteral("cmdReadOneRec"), QStringLiteral("Command1"),
};

} // namespace recordstest
