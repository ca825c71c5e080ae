#pragma once

// Shared by the sensor tests: the reader and the writer on a link over the
// fake serial device, the boxes as plain texts, and what they tell the
// panel (notices and observation-window lines).

#include "core/sharedstate.h"
#include "sensors/sensorform.h"
#include "sensors/serialreader.h"
#include "sensors/serialwriter.h"
#include "support/linkfixture.h"

#include <QCoreApplication>
#include <QMap>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

namespace sensortest {

using namespace vetrel;

// The panel defaults.
class FormTexts : public SensorForm {
public:
    QMap<SensorBox, QString> boxes = {
        {SensorBox::txtSta, QStringLiteral("01")},          {SensorBox::TXTsensorID, QStringLiteral("1")},
        {SensorBox::TXTtimerSet2, QStringLiteral("60000")}, {SensorBox::txtObjStationID, QStringLiteral("01")},
        {SensorBox::txtSensorReadID, QStringLiteral("1")},  {SensorBox::txtObjSensorid, QStringLiteral("01")},
        {SensorBox::txtTimer5, QStringLiteral("60000")},
    };
    SerialBoxes serial = {QStringLiteral("40"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                          QStringLiteral("0"),  QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};

    QString text(SensorBox box) const override { return boxes.value(box); }
    void setText(SensorBox box, const QString &text) override { boxes[box] = text; }
    SerialBoxes serialBoxes() const override { return serial; }
    void setSerialBoxes(const SerialBoxes &b) override { serial = b; }
};

// Runs paced at 1 ms with a repeat time of RepeatMs, so that a test waits
// for a run's end instead of ticking it by hand.
class SensorFixture {
public:
    static constexpr int RepeatMs = 150;
    static constexpr int Wait = 10000; // ms, a generous bound, not a target

    explicit SensorFixture(qint16 maxSensors = 30)
        : reader(link.link(), serials, form, maxSensors), writer(link.link(), serials, form, maxSensors)
    {
        form.boxes[SensorBox::TXTtimerSet2] = QStringLiteral("1");
        form.boxes[SensorBox::txtTimer5] = QStringLiteral("1");
        reader.setRepeatTime(RepeatMs);
        writer.setRepeatTime(RepeatMs);
        QObject::connect(&reader, &SerialReader::notice, &reader, [this](const SensorNotice &n) { notices << n; });
        QObject::connect(&writer, &SerialWriter::notice, &writer, [this](const SensorNotice &n) { notices << n; });
        QObject::connect(&reader, &SerialReader::line, &reader, [this](const QString &l) { lines << l; });
        QObject::connect(&writer, &SerialWriter::line, &writer, [this](const QString &l) { lines << l; });
        QObject::connect(&reader, &SerialReader::status, &reader, [this](const QString &t) { statuses << t; });
        QObject::connect(&writer, &SerialWriter::status, &writer, [this](const QString &t) { statuses << t; });
        QObject::connect(&reader, &SerialReader::observationCleared, &reader, [this] { lines.clear(); });
        QObject::connect(&writer, &SerialWriter::observationCleared, &writer, [this] { lines.clear(); });
    }

    // Lets the fake device's answers arrive.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    // Every write reaches answer, which says what comes back and how many
    // ms later (-1: nothing); the bytes arrive through the event loop.
    using Answer = std::function<std::pair<QByteArray, int>(const QByteArray &request)>;
    void answerWith(Answer answer)
    {
        link.device().responder = [this, answer = std::move(answer)](const QByteArray &request) {
            const std::pair<QByteArray, int> answered = answer(request);
            if (answered.second >= 0 && !answered.first.isEmpty())
                QTimer::singleShot(answered.second, &link.device(), [this, bytes = answered.first] {
                    if (link.device().isOpen())
                        link.device().inject(bytes);
                });
            return QByteArray();
        };
    }

    // Runs the event loop until the run has ended (true) or the time is up.
    static bool waitForEnd(RequestRun &run, int timeoutMs = Wait)
    {
        return QTest::qWaitFor([&run] { return !run.running(); }, timeoutMs);
    }

    QStringList noticeTexts() const
    {
        QStringList texts;
        for (const SensorNotice &n : notices)
            texts << n.text;
        return texts;
    }
    QByteArrayList &written() { return link.device().written; }
    QString box(SensorBox b) const { return form.text(b); }

    test::LinkFixture link;
    SensorSerials serials;
    FormTexts form;
    SerialReader reader;
    SerialWriter writer;
    QList<SensorNotice> notices;
    QStringList lines;
    QStringList statuses; // the status line, at each run's end
};

} // namespace sensortest
