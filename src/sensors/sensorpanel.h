#pragma once

#include "sensors/sensorform.h"
#include "ui/panelcontext.h"

#include <QObject>
#include <array>

class QGroupBox;
class QLineEdit;

namespace vetrel {

class ProgressBox;
class RequestRun;
class SerialReader;
class SerialWriter;

// The four sensor panels of the sensor tab: identify and search, serial
// read and read-all, batch write, and the serial-number file. Results are
// appended to the shared observation window; the serial numbers read live
// in the context's sensorSerials.
class SensorPanel : public QObject, public SensorForm {
    Q_OBJECT
public:
    // Builds the four frames; the window lays them out. Start-up fills the
    // address boxes with the default address and, with one channel per
    // module, the hidden channel boxes with "1".
    SensorPanel(PanelContext &context, QWidget *parent);
    ~SensorPanel() override;

    QGroupBox *identifyFrame() const { return m_identifyFrame; } // Frame9 "传感器序列号写操作(命令功能号0x22)"
    QGroupBox *readFrame() const { return m_readFrame; }         // Frame19 "序列号读写操作"
    QGroupBox *batchFrame() const { return m_batchFrame; }       // Frame16 "批量写入序列号到设备"
    QGroupBox *fileFrame() const { return m_fileFrame; }         // Frame21 "序列号文件操作"

    SerialReader &reader() const { return *m_reader; }
    SerialWriter &writer() const { return *m_writer; }
    // The progress of the read-all and of the batch write, in their frames.
    ProgressBox *readProgress() const { return m_readProgress; }
    ProgressBox *writeProgress() const { return m_writeProgress; }

    // SensorForm over the line edits.
    QString text(SensorBox box) const override;
    void setText(SensorBox box, const QString &text) override;
    SerialBoxes serialBoxes() const override;
    void setSerialBoxes(const SerialBoxes &boxes) override;

signals:
    // For the status line: how a read-all or a batch write ended.
    void notice(const QString &text);

private:
    void buildIdentifyFrame();
    void buildReadFrame();
    void buildBatchFrame();
    void buildFileFrame();

    void importSerialFile();
    void saveSerialFile();
    void clearSerials();

    void showNotice(const SensorNotice &notice);
    void followRun(RequestRun &run, ProgressBox *box);
    void appendLine(const QString &line);
    void clearObservation();
    QString fileFolder() const;

    QLineEdit *&box(SensorBox which) { return m_boxes[std::size_t(which)]; }

    PanelContext &m_context;
    QGroupBox *m_identifyFrame = nullptr;
    QGroupBox *m_readFrame = nullptr;
    QGroupBox *m_batchFrame = nullptr;
    QGroupBox *m_fileFrame = nullptr;
    std::array<QLineEdit *, 7> m_boxes{};
    std::array<QLineEdit *, SerialBoxCount> m_txtSenseSn{};
    QLineEdit *m_txtObjChnid = nullptr;
    QLineEdit *m_txtChnId = nullptr;
    SerialReader *m_reader = nullptr;
    SerialWriter *m_writer = nullptr;
    ProgressBox *m_readProgress = nullptr;
    ProgressBox *m_writeProgress = nullptr;
};

} // namespace vetrel
