/*
 * Builds a form whose boxes start with the loaded settings and, on a click of its button, checks
 * what they hold and saves it. Saving runs one way: texts become numbers, the checks either pass
 * or end the save with a notice, ModSet.set is written, then the session and the options object
 * take their values, and the options are stored last. Since the first write follows the last
 * check, refused input changes nothing. The parsers of core/boxvalue.h take the number a text
 * begins with and ignore what follows it.
 */
#include "app/softwaresettingspanel.h"

#include "core/boxvalue.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <initializer_list>

namespace vetrel {

SoftwareSettingsPanel::SoftwareSettingsPanel(PanelContext &context, SoftwareOptions &options, QWidget *parent)
    : QObject(parent), m_context(context), m_options(options),
      m_frame(makeFrame(parent, "Frame17", QStringLiteral("软件设置")))
{
    QGroupBox *frame = m_frame;
    frame->setVisible(false);
    // Two sources fill the boxes: the start-up settings for what goes to ModSet.set, and the
    // options object for the timeout, the CRC check and the fast download.
    const StartupSettings &s = context.settings;
    m_txtDoADDress = makeBox(frame, QStringLiteral("txtDoADDress"), QString::number(s.defaultAddress));
    m_txtMaxofSensor = makeBox(frame, QStringLiteral("txtMaxofSensor"), QString::number(s.maxSensors));
    m_txtModuleNum = makeBox(frame, QStringLiteral("txtModuleNum"), QString::number(s.moduleCount));
    m_txtChnnelNum = makeBox(frame, QStringLiteral("txtChnnelNum"), QString::number(s.channelCount));
    m_txtReplyTimeout = makeBox(frame, QStringLiteral("txtReplyTimeout"), QString::number(options.replyTimeoutMs()));
    m_chkCheckMemoryCrc = new QCheckBox(QStringLiteral("校验存储器应答CRC"), frame);
    m_chkCheckMemoryCrc->setObjectName(QStringLiteral("chkCheckMemoryCrc"));
    m_chkCheckMemoryCrc->setChecked(options.checkMemoryCrc());
    m_chkFastDownload = new QCheckBox(QStringLiteral("快速下载"), frame);
    m_chkFastDownload->setObjectName(QStringLiteral("chkFastDownload"));
    m_chkFastDownload->setChecked(options.fastDownload());
    m_txtFastGap = makeBox(frame, QStringLiteral("txtFastGap"), QString::number(options.fastGapMs()));
    auto *save = makeButton(frame, "cmdSaveSet", QStringLiteral("保存设置"));

    auto *grid = new QGridLayout(frame);
    grid->addWidget(makeLabel(frame, QStringLiteral("默认操作设备地址")), 0, 0);
    grid->addWidget(m_txtDoADDress, 0, 1);
    grid->addWidget(makeLabel(frame, QStringLiteral("支持传感器数")), 1, 0);
    grid->addWidget(m_txtMaxofSensor, 1, 1);
    // Module count and channel count are kept in the panel but not shown.
    auto *moduleNote = makeLabel(frame, QStringLiteral("模块总数"));
    auto *moduleHelp =
        makeLabel(frame, QStringLiteral("检测系统中存储的模块总数，本设置表示检测循环中，被检测到的模块总数"));
    auto *channelNote = makeLabel(frame, QStringLiteral("通道数"));
    auto *channelHelp = makeLabel(frame, QStringLiteral("每个模块包含通道数，温度模块从1-20个通道"));
    grid->addWidget(moduleNote, 2, 0);
    grid->addWidget(m_txtModuleNum, 2, 1);
    grid->addWidget(moduleHelp, 3, 0, 1, 2);
    grid->addWidget(channelNote, 4, 0);
    grid->addWidget(m_txtChnnelNum, 4, 1);
    grid->addWidget(channelHelp, 5, 0, 1, 2);
    // Each of these widgets is hidden by itself, because showing the frame later shows every child
    // not hidden explicitly. The two boxes still take part in saving: their texts are read back,
    // so the loaded module and channel counts go into ModSet.set again.
    for (QWidget *w : std::initializer_list<QWidget *>{moduleNote, moduleHelp, channelNote, channelHelp, m_txtModuleNum,
                                                       m_txtChnnelNum})
        w->setVisible(false);
    grid->addWidget(makeLabel(frame, QStringLiteral("应答超时(ms)")), 6, 0);
    grid->addWidget(m_txtReplyTimeout, 6, 1);
    grid->addWidget(makeLabel(frame, QStringLiteral("0 表示一直等待应答")), 7, 0, 1, 2);
    grid->addWidget(m_chkCheckMemoryCrc, 8, 0, 1, 2);
    grid->addWidget(m_chkFastDownload, 9, 0, 1, 2);
    grid->addWidget(makeLabel(frame, QStringLiteral("快速下载间隔(ms)")), 10, 0);
    grid->addWidget(m_txtFastGap, 10, 1);
    grid->addWidget(makeLabel(frame, QStringLiteral("收到应答后再等待的时间，不勾选时每500毫秒读一页")), 11, 0, 1, 2);
    grid->addWidget(save, 12, 0, 1, 2);

    // With the panel as context object the connection ends when the panel is destroyed, so the
    // lambda can't run on a dead one.
    connect(save, &QPushButton::clicked, this, [this] { saveSoftwareSettings(); });
}

void SoftwareSettingsPanel::saveSoftwareSettings()
{
    if (!m_context.loginGranted())
        return;
    // A text that begins with no number gives 0 here, which the zero tests below refuse for
    // channels, address and sensors.
    const double channels = leadingValue(m_txtChnnelNum->text());
    const double address = leadingValue(m_txtDoADDress->text());
    const double sensors = leadingValue(m_txtMaxofSensor->text());
    const double modules = leadingValue(m_txtModuleNum->text());
    const auto refuse = [this](const QString &text) { m_context.dialogs.notice(text); };

    // The limits are compared before the fraction is dropped: 10.5 channels are refused, though
    // they would be cut to 10.
    if (channels == 0 || channels > 10)
        return refuse(QStringLiteral("模块通道数最大为1，最大为10，请检查后再保存"));
    if (address == 0 || address > 250)
        return refuse(QStringLiteral("设备地址最小值为1，最大为250，请检查后再保存"));
    if (sensors == 0 || sensors > 100)
        return refuse(QStringLiteral("一个通道最多接传感器数为100，最少为1，请检查后再保存"));

    // Cuts toward zero, so 3.9 is saved as 3. The 64-bit result leaves room for the product tested
    // below.
    const auto whole = [](double v) { return qint64(std::trunc(v)); };
    // Every field must read back at the next start as a 16-bit number, and
    // so must the number of live boxes; a file that stops the program from
    // starting is never written.
    const auto fits = [](qint64 v) { return v >= -32768 && v <= 32767; };
    if (!fits(whole(channels)) || !fits(whole(address)) || !fits(whole(sensors)) || !fits(whole(modules)))
        return refuse(QStringLiteral("设置值必须在 -32768 到 32767 之间，请检查后再保存"));
    // Both factors fit 16 bits by now, so the product can't overflow 64. With 100 sensors, 327
    // modules give 32700 and pass, while 328 give 32800 and are refused.
    if (!fits(whole(sensors) * whole(modules)))
        return refuse(QStringLiteral("支持传感器数与模块总数的乘积超出范围，请检查后再保存"));
    // Unlike the values above, an unreadable text is refused here and not taken as 0, since 0 is a
    // valid timeout with a meaning of its own.
    const std::optional<int> timeout = wholeNumberIn(m_txtReplyTimeout->text(), 0, SoftwareOptions::MaxReplyTimeoutMs);
    if (!timeout)
        return refuse(QStringLiteral("应答超时必须是0到%1之间的整数（毫秒），请检查后再保存")
                          .arg(SoftwareOptions::MaxReplyTimeoutMs));
    const std::optional<int> gap = wholeNumberIn(m_txtFastGap->text(), 0, SoftwareOptions::MaxFastGapMs);
    if (!gap)
        return refuse(QStringLiteral("快速下载间隔必须是0到%1之间的整数（毫秒），请检查后再保存")
                          .arg(SoftwareOptions::MaxFastGapMs));

    // Written before anything in memory changes: when this fails, the session and the options keep
    // their old values.
    const QString failure =
        saveModSet(m_context.programDir, whole(channels), whole(address), whole(sensors), whole(modules));
    if (!failure.isEmpty()) {
        m_context.dialogs.show({QStringLiteral("设备初始设置保存失败：%1").arg(failure), QStringLiteral("系统提示"),
                                MessageIcon::Warning});
        return;
    }
    // The sensor count applies at once: decoding, exports and the serial
    // file use it without a restart.
    m_context.session.setConfiguredSensorCount(int(whole(sensors)));
    // The timeout is this program's own and takes effect at once.
    m_options.setReplyTimeoutMs(*timeout);
    m_options.setCheckMemoryCrc(m_chkCheckMemoryCrc->isChecked());
    // The gap is handed over even when the box is unchecked, so it must be valid in both cases.
    m_options.setFastDownload(m_chkFastDownload->isChecked(), *gap);
    // A failure here comes after ModSet.set was written and the new values were set; only the
    // success notice is left out.
    if (const QString failed = m_options.save(); !failed.isEmpty()) {
        m_context.dialogs.show(
            {QStringLiteral("应答超时保存失败：%1").arg(failed), QStringLiteral("系统提示"), MessageIcon::Warning});
        return;
    }
    m_context.dialogs.notice(QStringLiteral("设备初始设置保存成功"));
}

} // namespace vetrel
