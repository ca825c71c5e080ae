#pragma once

#include "ui/panelcontext.h"

#include <QObject>
#include <cstdint>
#include <optional>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace vetrel {

struct Refusal;
struct ParameterCommand;

// The recording interval, storage mode, LCD contrast and maximum number of
// sensors on "仪器设置": a value box and "读数据" / "写数据" each.
class SettingsPanel : public QObject {
    Q_OBJECT
public:
    // Builds its four frames; the window lays them out.
    SettingsPanel(PanelContext &context, QWidget *parent);

    QGroupBox *intervalFrame() const { return m_intervalFrame; }       // fraRecTime "自动记录时间设置"
    QGroupBox *storageModeFrame() const { return m_storageModeFrame; } // fraSaveType "数据存储模式"
    QGroupBox *lcdContrastFrame() const { return m_lcdContrastFrame; } // fraLcdValue "液晶屏对比度调节"
    QGroupBox *sensorCountFrame() const { return m_sensorCountFrame; } // fraSensorNum "最大传感器数"

    void readSensorCount();

private:
    void buildIntervalFrame();
    void buildStorageModeFrame();
    void buildLcdContrastFrame();
    void buildSensorCountFrame();

    void writeInterval();
    void writeStorageMode();
    void writeLcdContrast();
    void writeSensorCount();

    void intervalReply(const QByteArray &rxBytes);
    void storageModeReply(const QByteArray &rxBytes);
    void lcdContrastReply(const QByteArray &rxBytes);

    // "读数据": the read of its row, nothing to check.
    QPushButton *readButton(QGroupBox *frame, const char *name, const ParameterCommand &command);
    // Shows a refusal and puts the cursor in its box; false when there is none.
    bool refused(const Refusal *refusal, QLineEdit *box);

    PanelContext &m_context;
    QGroupBox *m_intervalFrame = nullptr;
    QGroupBox *m_storageModeFrame = nullptr;
    QGroupBox *m_lcdContrastFrame = nullptr;
    QGroupBox *m_sensorCountFrame = nullptr;
    QLineEdit *m_txtTimerSet1 = nullptr;
    QLineEdit *m_txtSaveType = nullptr;
    QLineEdit *m_txtLcdValue = nullptr;
    QLineEdit *m_txtShowSensorNum = nullptr;
    // The mode the recorder last reported; a write of another one asks first.
    std::optional<std::uint8_t> m_reportedMode;
};

} // namespace vetrel
