/*
 * Builds four group boxes through which the user reads and writes recorder settings, and ties them
 * to the command link. A write takes the number at the start of its box, checks it, and sends it
 * only if it was not refused. Replies come back separately, through handlers registered by pending
 * command or, for the sensor count, through a session signal, and are put into the same boxes. The
 * sensor count box also feeds the session with each change of its text, so typing there has an
 * effect before anything is written.
 */
#include "device/settingspanel.h"

#include "core/boxvalue.h"
#include "device/settingframes.h"
#include "ui/pageview.h"
#include "ui/widgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vetrel {

namespace {

// The row has no parent yet; adding it to a frame's layout hands over its ownership. The leading
// stretch pushes both buttons to the right.
QHBoxLayout *buttonRow(QPushButton *read, QPushButton *write)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(read);
    row->addWidget(write);
    return row;
}

// The number a box shows, as the record-by-record download counts with it.
int shownCount(const QString &text)
{
    // Clamping comes before the cast because converting a double outside the range of int is
    // undefined. This is no validity check: 500 passes here, though checkSensorCount refuses it
    // for a write.
    return int(std::clamp(std::round(leadingValue(text)), -1e6, 1e6));
}

} // namespace

SettingsPanel::SettingsPanel(PanelContext &context, QWidget *parent) : QObject(parent), m_context(context)
{
    // The frames must exist before the build functions run, as each one parents its widgets to its
    // own frame. The boxes in turn must exist before a reply arrives, since the handlers use them
    // without a null check.
    m_intervalFrame = makeFrame(parent, "fraRecTime", QStringLiteral("自动记录时间设置"));
    m_storageModeFrame = makeFrame(parent, "fraSaveType", QStringLiteral("数据存储模式"));
    m_lcdContrastFrame = makeFrame(parent, "fraLcdValue", QStringLiteral("液晶屏对比度调节"));
    m_sensorCountFrame = makeFrame(parent, "fraSensorNum", QStringLiteral("最大传感器数"));
    buildIntervalFrame();
    buildStorageModeFrame();
    buildLcdContrastFrame();
    buildSensorCountFrame();

    // The link keeps one handler per pending command and refuses a second while the first one's
    // context lives, so only one panel at a time can serve these codes. Storage mode and contrast
    // use the same code for read and write, so the answers to their writes arrive here too. The
    // interval write has a code of its own and does not reach intervalReply.
    CommandLink &link = context.link;
    link.registerHandler(IntervalRead.reply.pendingCommand, this,
                         [this](const Reply &reply) { intervalReply(reply.bytes); });
    link.registerHandler(StorageModeRead.reply.pendingCommand, this,
                         [this](const Reply &reply) { storageModeReply(reply.bytes); });
    link.registerHandler(LcdContrastRead.reply.pendingCommand, this,
                         [this](const Reply &reply) { lcdContrastReply(reply.bytes); });
    // The reply is decoded once, in the session state, for this panel and
    // the record run alike.
    connect(&context.session, &SessionState::maximumSensorsReported, this,
            [this](int count) { m_txtShowSensorNum->setText(QString::number(count)); });
}

// The click handler keeps a reference to command, not a copy, so the command must outlive the
// button. The namespace-scope constants passed here do; a local or temporary ParameterCommand
// would leave the reference dangling.
QPushButton *SettingsPanel::readButton(QGroupBox *frame, const char *name, const ParameterCommand &command)
{
    auto *button = makeButton(frame, name, QStringLiteral("读数据"));
    connect(button, &QPushButton::clicked, this, [this, &command] { sendParameter(m_context.link, command); });
    return button;
}

void SettingsPanel::buildIntervalFrame()
{
    QGroupBox *frame = m_intervalFrame;
    m_txtTimerSet1 = makeBox(frame, QStringLiteral("txtTimerSet_1"), QStringLiteral("0"));
    auto *write = makeButton(frame, "cmdWriteRECtime", QStringLiteral("写数据"));
    connect(write, &QPushButton::clicked, this, [this] { writeInterval(); });

    auto *value = new QHBoxLayout;
    value->addWidget(m_txtTimerSet1);
    value->addWidget(makeLabel(frame, QStringLiteral("秒,值范围:1-65536")));
    auto *layout = new QVBoxLayout(frame);
    layout->addLayout(value);
    layout->addWidget(makeLabel(frame, QStringLiteral("若此值为0，则手动记录有效")));
    layout->addLayout(buttonRow(readButton(frame, "cmdReadRecTime", IntervalRead), write));
}

void SettingsPanel::buildStorageModeFrame()
{
    QGroupBox *frame = m_storageModeFrame;
    m_txtSaveType = makeBox(frame, QStringLiteral("txtSaveType"), QStringLiteral("0"));
    auto *write = makeButton(frame, "cmdWriteFormatREC", QStringLiteral("写数据"));
    connect(write, &QPushButton::clicked, this, [this] { writeStorageMode(); });

    auto *value = new QHBoxLayout;
    // The stretch factor gives the box the spare width, leaving the buttons at their natural size.
    value->addWidget(m_txtSaveType, 1);
    value->addWidget(readButton(frame, "cmdRECformat", StorageModeRead));
    value->addWidget(write);
    auto *modes = new QVBoxLayout;
    modes->addLayout(value);
    modes->addWidget(makeLabel(frame, QStringLiteral("1-带时间:时分秒")));
    modes->addWidget(makeLabel(frame, QStringLiteral("2-带时间:日月时分秒")));
    modes->addWidget(makeLabel(frame, QStringLiteral("3-带传感器8字节识别序列号带时间:日月时分秒")));
    modes->addStretch(1);

    auto *line = new QFrame(frame);
    line->setObjectName(QStringLiteral("lineSaveType"));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *warning = makeLabel(frame, storageModeWarning(), QStringLiteral("Label9"));
    warning->setWordWrap(true);
    warning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The palette is copied, changed and set back, so only this label turns red.
    QPalette palette = warning->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    warning->setPalette(palette);

    auto *layout = new QHBoxLayout(frame);
    layout->addLayout(modes, 1);
    layout->addWidget(line);
    layout->addWidget(warning, 1);
}

void SettingsPanel::buildLcdContrastFrame()
{
    QGroupBox *frame = m_lcdContrastFrame;
    m_txtLcdValue = makeBox(frame, QStringLiteral("txtLcdValue"), QStringLiteral("0"));
    auto *write = makeButton(frame, "cmdWriteLcdValue", QStringLiteral("写数据"));
    connect(write, &QPushButton::clicked, this, [this] { writeLcdContrast(); });

    auto *value = new QHBoxLayout;
    value->addWidget(makeLabel(frame, QStringLiteral("液晶屏对比度")));
    value->addWidget(m_txtLcdValue);
    value->addWidget(makeLabel(frame, QStringLiteral("值范围:100-200")));
    auto *layout = new QVBoxLayout(frame);
    layout->addLayout(value);
    layout->addLayout(buttonRow(readButton(frame, "cmdLcdValue", LcdContrastRead), write));
}

void SettingsPanel::buildSensorCountFrame()
{
    QGroupBox *frame = m_sensorCountFrame;
    m_txtShowSensorNum = makeBox(frame, QStringLiteral("txtShowSensorNum"), QStringLiteral("0"));
    auto *read = makeButton(frame, "cmdReadSensorNum", QStringLiteral("读数据"));
    auto *write = makeButton(frame, "cmdWriteSensorNum", QStringLiteral("写数据"));
    connect(read, &QPushButton::clicked, this, [this] { readSensorCount(); });
    connect(write, &QPushButton::clicked, this, [this] { writeSensorCount(); });
    // The record-by-record download counts with what the box shows, typed
    // or read.
    connect(m_txtShowSensorNum, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_context.session.setDeviceSensorCount(shownCount(text)); });
    // The box got its initial text before the connection was made, so no signal announced it; this
    // call gives the session its starting count.
    m_context.session.setDeviceSensorCount(shownCount(m_txtShowSensorNum->text()));

    auto *layout = new QVBoxLayout(frame);
    layout->addWidget(m_txtShowSensorNum);
    layout->addLayout(buttonRow(read, write));
}

// Returns true when the caller must stop. Each write function has to ask this before std::get,
// which throws if the check holds a refusal instead of a value. The text in the box stays as
// typed, ready to be corrected.
bool SettingsPanel::refused(const Refusal *refusal, QLineEdit *box)
{
    if (!refusal)
        return false;
    m_context.dialogs.notice(refusal->text);
    box->setFocus();
    return true;
}

// Public so that code outside the panel can start the same read as the button. The result is not
// returned: it comes later through maximumSensorsReported.
void SettingsPanel::readSensorCount()
{
    sendParameter(m_context.link, SensorCountRead);
}

void SettingsPanel::writeInterval()
{
    const Checked<quint16> interval = checkInterval(leadingNumber(m_txtTimerSet1->text()));
    if (refused(refusalOf(interval), m_txtTimerSet1))
        return;
    // The width comes from the command that is sent, so the number of value bytes cannot drift
    // from what its definition declares.
    sendParameter(m_context.link, IntervalWrite, valueBytes(std::get<quint16>(interval), IntervalWrite.valueWidth));
}

// Sending does not update m_reportedMode; only a decoded reply does. The confirmation therefore
// compares with what the recorder last said, not with what was last typed or sent.
void SettingsPanel::writeStorageMode()
{
    const Checked<std::uint8_t> mode = checkStorageMode(leadingNumber(m_txtSaveType->text()));
    if (refused(refusalOf(mode), m_txtSaveType))
        return;
    const std::uint8_t value = std::get<std::uint8_t>(mode);
    // Another mode garbles the stored records unless the memory is cleared.
    if (m_reportedMode != value && m_context.dialogs.show({.text = storageModeWarning(),
                                                           .icon = MessageIcon::Warning,
                                                           .buttons = MessageButtons::OkCancel}) != MessageAnswer::Ok)
        return;
    sendParameter(m_context.link, StorageModeWrite, valueBytes(value, StorageModeWrite.valueWidth));
}

void SettingsPanel::writeLcdContrast()
{
    const Checked<std::uint8_t> contrast = checkLcdContrast(leadingNumber(m_txtLcdValue->text()));
    if (refused(refusalOf(contrast), m_txtLcdValue))
        return;
    // Its input limit is the one left by the previous request, so what was sent before affects how
    // much of this reply is taken.
    sendParameter(m_context.link, LcdContrastWrite,
                  valueBytes(std::get<std::uint8_t>(contrast), LcdContrastWrite.valueWidth));
}

void SettingsPanel::writeSensorCount()
{
    const Checked<std::uint8_t> count = checkSensorCount(leadingNumber(m_txtShowSensorNum->text()));
    if (refused(refusalOf(count), m_txtShowSensorNum))
        return;
    // The answer goes to the record count's code, not to the maximum-sensors one, so it does not
    // refresh the box.
    sendParameter(m_context.link, SensorCountWrite,
                  valueBytes(std::get<std::uint8_t>(count), SensorCountWrite.valueWidth));
}

void SettingsPanel::intervalReply(const QByteArray &rxBytes)
{
    // A reply that does not decode leaves the box as it was, so an old or typed value may still be
    // showing.
    if (const std::optional<quint16> interval = decodeIntervalReply(rxBytes))
        m_txtTimerSet1->setText(QString::number(*interval));
}

void SettingsPanel::storageModeReply(const QByteArray &rxBytes)
{
    if (const std::optional<std::uint8_t> mode = decodeStorageModeReply(rxBytes)) {
        // Stored together with the box's text, but typing changes only the box; this copy keeps
        // the reported mode for the comparison in writeStorageMode.
        m_reportedMode = *mode;
        m_txtSaveType->setText(QString::number(*mode));
    }
}

void SettingsPanel::lcdContrastReply(const QByteArray &rxBytes)
{
    // Runs for the answers to both the contrast read and the contrast write, and takes the same
    // byte from either.
    const std::optional<std::uint8_t> contrast = decodeLcdContrastReply(rxBytes);
    if (!contrast)
        return;
    // Shown in the status panel like every reply, never in the page view:
    // the downloaded memory is no place for it.
    m_txtLcdValue->setText(QString::number(*contrast));
}

} // namespace vetrel
