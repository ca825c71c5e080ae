/*
 * Lets the user pick or type a serial port and a baud rate, and puts the choice into force on the
 * transport. The port list holds a fixed run of COM names, then a separator and the enumerated
 * devices, whose entries match m_devices by position. Activating an entry goes through
 * entryActivated to changePort, which reopens the port but stores nothing; the save button runs
 * applyPortSettings, which sets both port and rate and stores them. A device is never opened
 * directly: it is first resolved to a COM number, mapped in ports.set if it has none. m_shownEntry
 * and m_shownText keep the last accepted port, so a refused choice can be taken back.
 */
#include "app/portpanel.h"

#include "core/boxvalue.h"
#include "ui/widgets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

namespace vetrel {

namespace {

// selectStored compares only indexes 0 to 20, COM1 to COM21. A stored COM22 therefore selects
// nothing at start-up and opens no port.
constexpr int StartupComparedEntries = 21;

// A port list that looks for new devices each time it opens, so an adapter
// plugged in after start shows up.
class PortCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> beforePopup;

    void showPopup() override
    {
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};

// The order matters. setEditText needs the line edit that setEditable creates, filling an empty
// combo selects its first item, and setCurrentIndex(-1) undoes that but clears the text, so the
// text comes last.
void setUpCombo(QComboBox *combo, const char *name, const QStringList &items, const QString &text)
{
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

// For example, path /dev/ttyUSB0 with number 5 and description Adapter gives "COM5：/dev/ttyUSB0 –
// Adapter". Number 0 means the device has no mapping yet. The text goes in as the last argument,
// so a percent sign in a device name is not taken for a placeholder.
QString deviceText(const SerialPortEntry &device, int portNumber)
{
    QString text = device.path;
    if (!device.description.isEmpty())
        text += QStringLiteral(" – %1").arg(device.description);
    if (!device.byId.isEmpty())
        text += QStringLiteral("（%1）").arg(QFileInfo(device.byId).fileName());
    return portNumber > 0 ? QStringLiteral("COM%1：%2").arg(portNumber).arg(text)
                          : QStringLiteral("未分配串口号：%1").arg(text);
}

} // namespace

// An editable combo can keep its current index while other text is typed, so the index counts only
// if its text still matches. With COM4 selected and COM5 typed over it, the result is -1, not 3.
int selectedEntry(const QComboBox *combo)
{
    const int index = combo->currentIndex();
    return index >= 0 && combo->itemText(index) == combo->currentText() ? index : -1;
}

PortPanel::PortPanel(PanelContext &context, PortMap &ports, const PortEnumerator &enumerator, QWidget *parent)
    : QObject(parent), m_context(context), m_ports(ports), m_enumerator(enumerator),
      m_frame(makeFrame(parent, "Frame5", QStringLiteral("串口设置"))), m_portNumber(context.settings.portNumber),
      m_baudRate(context.settings.baudRate)
{
    QGroupBox *frame = m_frame;
    QStringList portNames;
    for (int i = 1; i <= PortEntries; ++i)
        portNames << QStringLiteral("COM%1").arg(i);
    auto *combo1 = new PortCombo(frame);
    combo1->beforePopup = [this] {
        refreshDevices();
        // The list opens wide enough for the device entries. Measured only
        // here: the start-up listing has no list on the screen to size.
        m_combo1->view()->setMinimumWidth(m_combo1->view()->sizeHintForColumn(0) + 2 * m_combo1->iconSize().width());
    };
    m_combo1 = combo1;
    setUpCombo(m_combo1, "Combo1", portNames, QStringLiteral("COM4"));
    // Device entries are long; the box keeps the width of a port name.
    m_combo1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo1->setMinimumContentsLength(8);
    m_combo2 = new QComboBox(frame);
    setUpCombo(m_combo2, "Combo2", {QStringLiteral("9600"), QStringLiteral("19200")}, QStringLiteral("19200"));
    m_cmdCom = makeButton(frame, "cmdCom", QStringLiteral("保存设置"));

    auto *grid = new QGridLayout(frame);
    grid->addWidget(makeLabel(frame, QStringLiteral("串口号")), 0, 0);
    grid->addWidget(m_combo1, 0, 1);
    grid->addWidget(makeLabel(frame, QStringLiteral("波特率")), 1, 0);
    grid->addWidget(m_combo2, 1, 1);
    grid->addWidget(m_cmdCom, 2, 0, 1, 2);

    // The system's devices are listed once the window is shown
    // (MainWindow::finishStartUp) and whenever the list opens.
    connect(m_combo1, &QComboBox::activated, this, [this](int index) { entryActivated(index); });
    // Device entries and -1 are passed over, so the remembered port is still there when mapping a
    // chosen device fails. This signal also comes from selections made in code, unlike activated,
    // which is why code that selects an entry must call changePort itself to open it.
    connect(m_combo1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < PortEntries) {
            m_shownEntry = index;
            m_shownText = m_combo1->itemText(index);
        }
    });
    connect(m_combo1->lineEdit(), &QLineEdit::editingFinished, this, [this] { typedTextFinished(); });
    connect(m_cmdCom, &QPushButton::clicked, this, [this] { applyPortSettings(); });
}

// Rebuilds everything after the fixed entries, replacing m_devices and the device entries together
// so that positions keep matching. References into m_devices do not survive this call.
void PortPanel::refreshDevices()
{
    // Both are read before the list is touched, since changing items or the index can overwrite
    // half-typed text. A selected device entry gets back only its text, because its index may now
    // belong to another device.
    const QString text = m_combo1->currentText();
    const int current = m_combo1->currentIndex();
    while (m_combo1->count() > PortEntries)
        m_combo1->removeItem(m_combo1->count() - 1);
    for (int n = 1; n <= PortEntries; ++n)
        m_combo1->setItemData(n - 1, m_ports.resolve(n), Qt::ToolTipRole);
    m_devices = m_enumerator.ports();
    if (!m_devices.isEmpty()) {
        m_combo1->insertSeparator(PortEntries);
        for (const SerialPortEntry &device : std::as_const(m_devices)) {
            m_combo1->addItem(deviceText(device, portNumberOf(m_ports, device, PortEntries)));
            m_combo1->setItemData(m_combo1->count() - 1, device.byId.isEmpty() ? device.path : device.byId,
                                  Qt::ToolTipRole);
        }
    }
    // Removing entries must change neither the selection nor the text.
    if (current < PortEntries)
        m_combo1->setCurrentIndex(current);
    m_combo1->setEditText(text);
}

void PortPanel::selectStored()
{
    for (int i = 0; i < m_combo2->count(); ++i) {
        if (int(leadingValue(m_combo2->itemText(i))) == m_baudRate) {
            m_combo2->setCurrentIndex(i);
            break;
        }
    }
    const QString stored = QStringLiteral("COM%1").arg(m_portNumber);
    for (int i = 0; i < StartupComparedEntries; ++i) {
        if (m_combo1->itemText(i) == stored) {
            m_combo1->setCurrentIndex(i);
            changePort();
            return;
        }
    }
}

// Returns the COM number of the device, or 0 after telling the user why there is none. An unmapped
// device gets a free number, which is written to ports.set at once. Callers turn the result into
// an entry with number - 1, so 0 becomes -1, no entry.
int PortPanel::portNumberFor(const SerialPortEntry &device)
{
    if (const int known = portNumberOf(m_ports, device, PortEntries))
        return known;
    const int free = nextFreePortNumber(m_ports, m_devices, PortEntries);
    if (free == 0) {
        m_context.dialogs.show({QStringLiteral("COM1 到 COM%1 都已对应其他设备，无法为 %2 分配串口号；"
                                               "请在程序目录的 ports.set 中删去不用的记录")
                                    .arg(PortEntries)
                                    .arg(device.path),
                                QStringLiteral("系统提示"), MessageIcon::Warning});
        return 0;
    }
    const QString failure = addPortMapping(m_context.programDir, m_ports, free, mappedPath(device));
    if (!failure.isEmpty()) {
        m_context.dialogs.show(
            {QStringLiteral("ports.set 保存失败：%1").arg(failure), QStringLiteral("系统提示"), MessageIcon::Warning});
        return 0;
    }
    return free;
}

void PortPanel::entryActivated(int index)
{
    if (index < PortEntries) {
        changePort();
        return;
    }
    // Refused before a device is given a number in ports.set.
    if (!lineFree()) {
        showPortInForce();
        return;
    }
    // The range check turns an index without a device behind it into number 0, which takes the
    // same way back as a failed mapping.
    const int device = index - FirstDeviceEntry;
    const int number = device >= 0 && device < m_devices.size() ? portNumberFor(m_devices[device]) : 0;
    // The text is copied first because setCurrentIndex runs the currentIndexChanged handler, which
    // overwrites m_shownText with the entry's own name. The two differ when a device path was
    // typed and accepted.
    if (number == 0) {
        // The box goes back to what it showed; nothing is opened.
        const QString shown = m_shownText;
        m_combo1->setCurrentIndex(m_shownEntry);
        m_combo1->setEditText(shown);
        m_shownText = shown;
        return;
    }
    // The rebuilt list shows the device under its new number. Selecting number - 1 then moves from
    // the device entry to the COM entry, which changePort needs, as it derives the port number
    // from the index.
    refreshDevices();
    m_combo1->setCurrentIndex(number - 1);
    changePort();
}

// Resolves the box to an entry from 0 to PortEntries - 1, or -1 after a message. Typed names match
// in any case, so "com7" gives 6; device paths and entry texts must match exactly. A device named
// this way may be mapped in ports.set as a side effect.
int PortPanel::shownEntry()
{
    const int selected = selectedEntry(m_combo1);
    if (selected >= 0 && selected < PortEntries)
        return selected;
    const QString text = m_combo1->currentText().trimmed();
    for (int i = 0; i < PortEntries; ++i) {
        if (m_combo1->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    for (qsizetype k = 0; k < m_devices.size(); ++k) {
        const SerialPortEntry &device = m_devices[k];
        if (text == device.path || (!device.byId.isEmpty() && text == device.byId) ||
            text == m_combo1->itemText(FirstDeviceEntry + int(k))) {
            const int number = portNumberFor(device);
            if (number > 0)
                refreshDevices();
            return number - 1;
        }
    }
    refuseText(text);
    return -1;
}

int PortPanel::shownBaudEntry()
{
    const int selected = selectedEntry(m_combo2);
    if (selected >= 0)
        return selected;
    const QString text = m_combo2->currentText().trimmed();
    const int typed = m_combo2->findText(text);
    if (typed >= 0)
        return typed;
    // Saving another rate than the box shows would report as saved a rate
    // that is not in force.
    m_context.dialogs.notice(text.isEmpty() ? QStringLiteral("请从列表中选择波特率")
                                            : QStringLiteral("“%1”不是可用的波特率，请从列表中选择波特率").arg(text));
    // The transport's settings begin with the rate, so "9600,N,8,1" yields 9600. The text is set
    // separately so that a rate missing from the list, where findText gives -1, is still shown.
    const QString inForce = m_context.link.transport().settings().section(QLatin1Char(','), 0, 0);
    m_combo2->setCurrentIndex(m_combo2->findText(inForce));
    m_combo2->setEditText(inForce);
    return -1;
}

void PortPanel::refuseText(const QString &text)
{
    // If the notice takes the focus from the box, editingFinished fires again. The flag makes
    // typedTextFinished ignore that, or the same text would be refused twice.
    m_refusing = true;
    m_context.dialogs.notice(text.isEmpty() ? QStringLiteral("请从列表中选择串口号")
                                            : QStringLiteral("“%1”不是串口，请从列表中选择串口号").arg(text));
    // The box shows again the port it showed before the typing.
    m_combo1->setEditText(m_shownText);
    m_refusing = false;
}

// Only accepts or refuses the text; it opens no port and maps no device.
void PortPanel::typedTextFinished()
{
    if (m_refusing)
        return;
    const QString text = m_combo1->currentText().trimmed();
    bool port = false;
    // The separator at index PortEntries has an empty text and would otherwise let an empty box
    // pass as a port.
    for (int i = 0; i < m_combo1->count() && !port; ++i)
        port = i != PortEntries && m_combo1->itemText(i).compare(text, Qt::CaseInsensitive) == 0;
    for (const SerialPortEntry &device : std::as_const(m_devices))
        port = port || text == device.path || (!device.byId.isEmpty() && text == device.byId);
    if (port)
        m_shownText = m_combo1->currentText();
    else
        refuseText(text);
}

// Asks the transport again after closing, so false means that the port is still open and the
// caller must not go on to open another.
bool PortPanel::closeForChange()
{
    Transport &transport = m_context.link.transport();
    if (transport.portOpen())
        transport.close();
    return !transport.portOpen();
}

void PortPanel::showPortInUse()
{
    m_context.dialogs.show(
        {QStringLiteral("所选的串行端口已被其他设备所使用!"), QStringLiteral("系统提示"), MessageIcon::Warning});
}

bool PortPanel::lineFree()
{
    // A run (a download, the serial read-all, the batch write) would send
    // the rest of its requests to the other port's device and file its
    // answers with what the first device gave.
    if (!m_context.link.lineHeld())
        return true;
    m_context.dialogs.notice(lineBusyText());
    return false;
}

// A port number outside the list leaves no entry selected, and the handler ignores index -1, so
// m_shownText is set here by hand.
void PortPanel::showPortInForce()
{
    const int number = m_context.link.transport().commPort();
    const QString text = QStringLiteral("COM%1").arg(number);
    m_combo1->setCurrentIndex(number >= 1 && number <= PortEntries ? number - 1 : -1);
    m_combo1->setEditText(text);
    m_shownText = text;
}

// Expects the wanted COM entry to be selected already: index 3 becomes port 4. The old port is
// closed before the number changes.
void PortPanel::changePort()
{
    if (!lineFree()) {
        showPortInForce();
        return;
    }
    Transport &transport = m_context.link.transport();
    const bool closed = closeForChange();
    transport.setCommPort(selectedEntry(m_combo1) + 1);
    if (!closed) {
        showPortInUse();
        return;
    }
    // A failure to open is not a message here; the status line gives the
    // reason and the lamps show it at the next command.
    transport.open();
    m_context.link.openOnComm();
    m_context.session.setPortReady(true);
}

void PortPanel::applyPortSettings()
{
    if (!lineFree()) {
        showPortInForce();
        return;
    }
    // What is stored is the port and the rate the boxes show, or nothing
    // at all; the rate first, since naming a device may map it in
    // ports.set.
    const int baudEntry = shownBaudEntry();
    if (baudEntry < 0)
        return;
    const int entry = shownEntry();
    if (entry < 0)
        return;
    // Typed text such as "com7" or a device path becomes the real entry here, since selectedEntry
    // below would give -1 for it and the port number would be 0.
    if (selectedEntry(m_combo1) != entry)
        m_combo1->setCurrentIndex(entry);

    Transport &transport = m_context.link.transport();
    const bool closed = closeForChange();
    transport.setCommPort(selectedEntry(m_combo1) + 1);
    m_portNumber = qint16(transport.commPort());
    // Both listed rates fit a qint16, whose limit is 32767. A rate such as 38400 would need a
    // wider type here.
    m_baudRate = qint16(leadingValue(m_combo2->itemText(baudEntry)));
    transport.setSettings(QStringLiteral("%1,N,8,1").arg(m_baudRate));
    if (!closed) {
        showPortInUse();
        return;
    }
    transport.open();
    m_context.link.openOnComm();
    m_context.session.setPortReady(true);

    // Saving does not depend on whether open succeeded, so the settings of an unplugged device can
    // be stored. A port that would not close has already returned above, with nothing saved.
    const QString failure = saveCommSet(m_context.programDir, m_portNumber, m_baudRate);
    if (!failure.isEmpty()) {
        m_context.dialogs.show(
            {QStringLiteral("串口设置保存失败：%1").arg(failure), QStringLiteral("系统提示"), MessageIcon::Warning});
        return;
    }
    m_context.dialogs.notice(QStringLiteral("串口设置保存成功"));
}

} // namespace vetrel
