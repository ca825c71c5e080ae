#pragma once

#include "sensors/sensorinput.h"

#include <QString>

namespace vetrel {

// The boxes of the sensor panels that the commands read when they run and
// advance afterwards. Read at every step, so an edit during a timed run
// takes effect at the next tick.
enum class SensorBox {
    txtSta,          // address of the serial read
    TXTsensorID,     // next sensor number to read
    TXTtimerSet2,    // interval of the read-all run
    txtObjStationID, // address of identify and write
    txtSensorReadID, // sensor number to identify
    txtObjSensorid,  // sensor number to write
    txtTimer5,       // interval of the write run
};

// The panel shows these; tests hold plain texts.
class SensorForm {
public:
    virtual ~SensorForm() = default;
    virtual QString text(SensorBox box) const = 0;
    virtual void setText(SensorBox box, const QString &text) = 0;
    // txtSenseSn_0 .. txtSenseSn_7.
    virtual SerialBoxes serialBoxes() const = 0;
    virtual void setSerialBoxes(const SerialBoxes &boxes) = 0;
};

// A message box the panel shows for a command: title "系统提示", OK, or OK
// and Cancel where the answer changes nothing.
struct SensorNotice {
    QString text;
    bool withCancel = false;
};

} // namespace vetrel
