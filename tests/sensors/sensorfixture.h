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
#include <memory>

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

// Intervals of 60 s: the tests tick the runs by hand.
class SensorFixture {
public:
    explicit SensorFixture(qint16 maxSensors = 30)
        : reader(link.link(), serials, form, maxSensors), writer(link.link(), serials, form, maxSensors)
    {
        QObject::connect(&reader, &SerialReader::notice, &reader, [this](const SensorNotice &n) { notices << n; });
        QObject::connect(&writer, &SerialWriter::notice, &writer, [this](const SensorNotice &n) { notices << n; });
        QObject::connect(&reader, &SerialReader::line, &reader, [this](const QString &l) { lines << l; });
        QObject::connect(&writer, &SerialWriter::line, &writer, [this](const QString &l) { lines << l; });
        QObject::connect(&reader, &SerialReader::observationCleared, &reader, [this] { lines.clear(); });
        QObject::connect(&writer, &SerialWriter::observationCleared, &writer, [this] { lines.clear(); });
    }

    // Lets the fake device's answers arrive.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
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
};

// Runs out the reply timer of a run by hand, as two seconds without an
// answer would.
inline bool overdue(QTimer &replyTimer)
{
    if (!replyTimer.isActive())
        return false;
    replyTimer.stop();
    return QMetaObject::invokeMethod(&replyTimer, "timeout");
}

} // namespace sensortest
