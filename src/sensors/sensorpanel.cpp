#include "sensors/sensorpanel.h"

#include "core/safesave.h"
#include "sensors/serialfile.h"
#include "sensors/serialreader.h"
#include "sensors/serialwriter.h"
#include "ui/progressbox.h"
#include "ui/widgets.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vetrel {

namespace {

static_assert(std::size_t(SensorBox::txtTimer5) + 1 == 7, "one line edit per SensorBox");

constexpr int ByteBoxWidth = 34;

// The progress of a run in its frame: the bar and the detail line only, named
// apart from the progress box of the downloads.
ProgressBox *makeRunProgress(QWidget *parent, const QString &name)
{
    auto *box = new ProgressBox(parent);
    box->setObjectName(QStringLiteral("Pic") + name);
    box->bar()->setObjectName(QStringLiteral("prg") + name);
    box->lblRunDetail()->setObjectName(QStringLiteral("lbl") + name + QStringLiteral("Detail"));
    box->lblRunDetail()->setWordWrap(true);
    for (QLabel *label : {box->Label5_0(), box->lblCountIC(), box->Label4_3(), box->Label6()}) {
        label->setObjectName(label->objectName() + QLatin1Char('_') + name);
        label->setVisible(false);
    }
    return box;
}

QString overwriteQuestion(const QString &path)
{
    return QStringLiteral("%1已存在。\n要替换它吗？").arg(QDir::toNativeSeparators(path));
}

} // namespace

SensorPanel::SensorPanel(PanelContext &context, QWidget *parent) : QObject(parent), m_context(context)
{
    m_identifyFrame = makeFrame(parent, "Frame9", QStringLiteral("传感器序列号写操作(命令功能号0x22)"));
    m_readFrame = makeFrame(parent, "Frame19", QStringLiteral("序列号读写操作"));
    m_batchFrame = makeFrame(parent, "Frame16", QStringLiteral("批量写入序列号到设备"));
    m_fileFrame = makeFrame(parent, "Frame21", QStringLiteral("序列号文件操作"));
    buildIdentifyFrame();
    buildReadFrame();
    buildBatchFrame();
    buildFileFrame();

    // Start-up: the address boxes take the default address; the channel
    // boxes hold "1" with one channel per module and keep "01" otherwise.
    const QString address = QString::number(context.settings.defaultAddress);
    box(SensorBox::txtObjStationID)->setText(address);
    box(SensorBox::txtSta)->setText(address);
    if (context.settings.channelCount == 1) {
        m_txtObjChnid->setText(QStringLiteral("1"));
        m_txtChnId->setText(QStringLiteral("1"));
    }

    m_reader = new SerialReader(context.link, context.serials, *this, context.settings.maxSensors, this);
    m_writer = new SerialWriter(context.link, context.serials, *this, context.settings.maxSensors, this);
    connect(m_reader, &SerialReader::notice, this, &SensorPanel::showNotice);
    connect(m_reader, &SerialReader::line, this, &SensorPanel::appendLine);
    connect(m_reader, &SerialReader::observationCleared, this, &SensorPanel::clearObservation);
    m_writer->setSensorCount(context.session.sensorCountInUse());
    m_reader->setLastSensor(context.session.sensorCountInUse());
    connect(&context.session, &SessionState::sensorCountInUseChanged, m_reader,
            [this](int count) { m_reader->setLastSensor(count); });
    connect(&context.session, &SessionState::sensorCountInUseChanged, m_writer,
            [this](int count) { m_writer->setSensorCount(count); });
    connect(m_writer, &SerialWriter::notice, this, &SensorPanel::showNotice);
    connect(m_writer, &SerialWriter::line, this, &SensorPanel::appendLine);
    connect(m_writer, &SerialWriter::observationCleared, this, &SensorPanel::clearObservation);
    connect(m_reader, &SerialReader::status, this, &SensorPanel::notice);
    connect(m_writer, &SerialWriter::status, this, &SensorPanel::notice);
    followRun(m_reader->run(), m_readProgress);
    followRun(m_writer->run(), m_writeProgress);

    auto clicked = [this](QGroupBox *frame, const char *name, auto handler) {
        auto *button = frame->findChild<QPushButton *>(QLatin1String(name));
        Q_ASSERT(button);
        connect(button, &QPushButton::clicked, this, handler);
    };
    clicked(m_identifyFrame, "cmdAutoInput", [this] { m_reader->startAutoInput(); });
    clicked(m_identifyFrame, "cmdAutoSearch", [this] { m_reader->searchSensors(); });
    clicked(m_readFrame, "cmdReadSensorID", [this] { m_reader->readNextSerial(); });
    clicked(m_readFrame, "cmdReadAllSN", [this] { m_reader->readAllSerials(); });
    clicked(m_readFrame, "cmdStopReadSN", [this] { m_reader->stopReadAll(); });
    clicked(m_batchFrame, "cmdFirst", [this] { m_writer->writeFirstSerial(); });
    clicked(m_batchFrame, "cmdWriteNext", [this] { m_writer->writeNextSerial(); });
    clicked(m_batchFrame, "cmdWriteAllSn", [this] { m_writer->writeAllSerials(); });
    clicked(m_batchFrame, "cmdStopWrite", [this] { m_writer->stopWriting(); });
    clicked(m_fileFrame, "cmdOpenFile", [this] { importSerialFile(); });
    clicked(m_fileFrame, "cmdSaveSn", [this] { saveSerialFile(); });
    clicked(m_fileFrame, "cmdClearSn", [this] { clearSerials(); });
}

SensorPanel::~SensorPanel() = default;

void SensorPanel::buildIdentifyFrame()
{
    QGroupBox *frame = m_identifyFrame;
    box(SensorBox::txtObjStationID) = makeBox(frame, QStringLiteral("txtObjStationID"), QStringLiteral("01"));
    box(SensorBox::txtSensorReadID) = makeBox(frame, QStringLiteral("txtSensorReadID"), QStringLiteral("1"));
    // The request's channel byte is always 1; the box is kept, not shown.
    m_txtObjChnid = makeBox(frame, QStringLiteral("txtObjChnid"), QStringLiteral("01"));
    m_txtObjChnid->setVisible(false);
    auto *identify = makeButton(frame, "cmdAutoInput", QStringLiteral("识别"));
    auto *search = makeButton(frame, "cmdAutoSearch", QStringLiteral("自动搜索"));
    auto *note = makeLabel(frame, QStringLiteral("操作前请确保传感器已接入到需要操作的设备指定通道"),
                           QStringLiteral("Label2_10"));
    note->setWordWrap(true);

    auto *grid = new QGridLayout(frame);
    grid->addWidget(makeLabel(frame, QStringLiteral("设备地址")), 0, 0);
    grid->addWidget(box(SensorBox::txtObjStationID), 0, 1);
    grid->addWidget(makeLabel(frame, QStringLiteral("传感器编号")), 1, 0);
    grid->addWidget(box(SensorBox::txtSensorReadID), 1, 1);
    grid->addWidget(m_txtObjChnid, 2, 1);
    grid->addWidget(identify, 0, 2);
    grid->addWidget(search, 1, 2);
    grid->addWidget(note, 3, 0, 1, 3);
}

void SensorPanel::buildReadFrame()
{
    QGroupBox *frame = m_readFrame;
    box(SensorBox::txtSta) = makeBox(frame, QStringLiteral("txtSta"), QStringLiteral("01"));
    box(SensorBox::TXTsensorID) = makeBox(frame, QStringLiteral("TXTsensorID"), QStringLiteral("1"));
    box(SensorBox::TXTtimerSet2) = makeBox(frame, QStringLiteral("TXTtimerSet2"), QStringLiteral("1000"));
    m_txtChnId = makeBox(frame, QStringLiteral("txtChnId"), QStringLiteral("01"));
    m_txtChnId->setVisible(false);
    auto *read = makeButton(frame, "cmdReadSensorID", QStringLiteral("读序列号"));
    auto *readAll = makeButton(frame, "cmdReadAllSN", QStringLiteral("读全部序列号"));
    // The read-all run can always be stopped by hand, not only by its end.
    auto *stop = makeButton(frame, "cmdStopReadSN", QStringLiteral("停止读取"));

    auto *grid = new QGridLayout(frame);
    grid->addWidget(makeLabel(frame, QStringLiteral("设备地址")), 0, 0);
    grid->addWidget(box(SensorBox::txtSta), 0, 1);
    grid->addWidget(makeLabel(frame, QStringLiteral("传感器编号")), 1, 0);
    grid->addWidget(box(SensorBox::TXTsensorID), 1, 1);
    grid->addWidget(read, 0, 3);
    grid->addWidget(makeLabel(frame, QStringLiteral("定时")), 2, 0);
    grid->addWidget(box(SensorBox::TXTtimerSet2), 2, 1);
    grid->addWidget(makeLabel(frame, QStringLiteral("mS")), 2, 2);
    grid->addWidget(readAll, 1, 3);
    grid->addWidget(stop, 2, 3);
    grid->addWidget(m_txtChnId, 3, 1);
    m_readProgress = makeRunProgress(frame, QStringLiteral("ReadSN"));
    grid->addWidget(m_readProgress, 4, 0, 1, 4);
}

void SensorPanel::buildBatchFrame()
{
    QGroupBox *frame = m_batchFrame;
    auto *bytes = new QHBoxLayout;
    bytes->setSpacing(2);
    for (int i = 0; i < SerialBoxCount; ++i) {
        QLineEdit *byteBox =
            makeBox(frame, QStringLiteral("txtSenseSn_%1").arg(i), i == 0 ? QStringLiteral("40") : QStringLiteral("0"));
        byteBox->setMaximumWidth(ByteBoxWidth);
        m_txtSenseSn[std::size_t(i)] = byteBox;
        bytes->addWidget(byteBox);
    }
    box(SensorBox::txtObjSensorid) = makeBox(frame, QStringLiteral("txtObjSensorid"), QStringLiteral("01"));
    box(SensorBox::txtTimer5) = makeBox(frame, QStringLiteral("txtTimer5"), QStringLiteral("2000"));
    auto *txtInSN = makeBox(frame, QStringLiteral("txtInSN"), QString());
    txtInSN->setMaximumWidth(QWIDGETSIZE_MAX); // eight hex bytes, not a number
    auto *first = makeButton(frame, "cmdFirst", QStringLiteral("手动写入第一个"));
    auto *next = makeButton(frame, "cmdWriteNext", QStringLiteral("手动写入下一个"));
    auto *all = makeButton(frame, "cmdWriteAllSn", QStringLiteral("自动写入"));
    auto *stop = makeButton(frame, "cmdStopWrite", QStringLiteral("停止写入"));

    auto *heading = new QHBoxLayout;
    heading->addWidget(makeLabel(frame, QStringLiteral("64位一线传感器序列号")));
    heading->addWidget(makeLabel(frame, QStringLiteral("(十六进制)")));
    heading->addStretch(1);

    auto *grid = new QGridLayout;
    grid->addWidget(makeLabel(frame, QStringLiteral("传感器序号")), 0, 0);
    grid->addWidget(box(SensorBox::txtObjSensorid), 0, 1);
    grid->addWidget(first, 0, 2);
    grid->addWidget(makeLabel(frame, QStringLiteral("定时时长")), 1, 0);
    grid->addWidget(box(SensorBox::txtTimer5), 1, 1);
    grid->addWidget(next, 1, 2);
    grid->addWidget(makeLabel(frame, QStringLiteral("导入状态")), 2, 0);
    grid->addWidget(txtInSN, 2, 1);
    grid->addWidget(all, 2, 2);
    grid->addWidget(stop, 3, 2);

    auto *layout = new QVBoxLayout(frame);
    layout->addLayout(heading);
    layout->addLayout(bytes);
    layout->addLayout(grid);
    m_writeProgress = makeRunProgress(frame, QStringLiteral("WriteSN"));
    layout->addWidget(m_writeProgress);
}

void SensorPanel::buildFileFrame()
{
    QGroupBox *frame = m_fileFrame;
    auto *layout = new QHBoxLayout(frame);
    layout->addWidget(makeButton(frame, "cmdOpenFile", QStringLiteral("导入序列号")));
    layout->addWidget(makeButton(frame, "cmdSaveSn", QStringLiteral("保存序列号")));
    layout->addWidget(makeButton(frame, "cmdClearSn", QStringLiteral("清空序列号")));
}

QString SensorPanel::text(SensorBox which) const
{
    return m_boxes[std::size_t(which)]->text();
}

void SensorPanel::setText(SensorBox which, const QString &text)
{
    m_boxes[std::size_t(which)]->setText(text);
}

SerialBoxes SensorPanel::serialBoxes() const
{
    SerialBoxes texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = m_txtSenseSn[i]->text();
    return texts;
}

void SensorPanel::setSerialBoxes(const SerialBoxes &texts)
{
    for (std::size_t i = 0; i < texts.size(); ++i)
        m_txtSenseSn[i]->setText(texts[i]);
}

QString SensorPanel::fileFolder() const
{
    QString folder = serialFileFolder(m_context.programDir.path());
    // The dialogs open there; a fresh installation may not have it yet. A
    // link there is refused again at the save, with its message.
    makeProgramFolders(m_context.programDir.absolutePath(), folder);
    return folder;
}

void SensorPanel::importSerialFile()
{
    const QString path = m_context.dialogs.openFile(
        {.title = serialFileOpenTitle(), .directory = fileFolder(), .filter = serialFileOpenFilter()});
    if (path.isEmpty())
        return;
    m_writer->importFile(path);
}

void SensorPanel::saveSerialFile()
{
    // The dialog would ask about the name it returns, but ".txt" may be
    // added to it afterwards: the question is asked here, for the name
    // actually written.
    const QString chosen = m_context.dialogs.saveFile({.title = QStringLiteral("保存文件"),
                                                       .directory = fileFolder(),
                                                       .filter = serialFileSaveFilter(),
                                                       .confirmOverwrite = false});
    if (chosen.isEmpty())
        return;
    const QString path = serialFileSavePath(chosen);
    // A dangling link counts as there: saving would replace it.
    const QFileInfo target(path);
    if ((target.exists() || target.isSymLink()) &&
        m_context.dialogs.show({.text = overwriteQuestion(path), .buttons = MessageButtons::OkCancel}) !=
            MessageAnswer::Ok)
        return;
    m_writer->saveFile(path, m_context.programDir.absolutePath());
}

void SensorPanel::clearSerials()
{
    // The observation window only; the serial lists stay.
    clearObservation();
}

void SensorPanel::followRun(RequestRun &run, ProgressBox *box)
{
    connect(&run, &RequestRun::progressed, box, [&run, box](const RunProgress &progress) {
        if (run.running())
            box->showProgress(progress);
    });
    // However the run ended, no bar or run text stays behind; the status
    // line says how far it got. Emptied before the end message is shown.
    connect(&run, &RequestRun::runningChanged, box, [box](bool running) {
        if (!running)
            box->clear();
    });
}

void SensorPanel::showNotice(const SensorNotice &notice)
{
    m_context.dialogs.show(
        {.text = notice.text, .buttons = notice.withCancel ? MessageButtons::OkCancel : MessageButtons::Ok});
}

void SensorPanel::appendLine(const QString &line)
{
    QPlainTextEdit *txtSn = m_context.views.txtSn;
    if (!txtSn)
        return;
    txtSn->moveCursor(QTextCursor::End);
    txtSn->insertPlainText(line + QLatin1Char('\n'));
    txtSn->ensureCursorVisible();
}

void SensorPanel::clearObservation()
{
    if (QPlainTextEdit *txtSn = m_context.views.txtSn)
        txtSn->clear();
}

} // namespace vetrel
