#include "ui/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace vetrel {

MessageAnswer QtDialogs::show(const Message &message)
{
    QMessageBox box(m_parent);
    box.setWindowTitle(message.title);
    box.setText(message.text);
    switch (message.icon) {
    case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    QPushButton *ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    if (message.buttons == MessageButtons::OkCancel)
        box.setEscapeButton(box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole));
    else
        box.setEscapeButton(ok);
    QPushButton *extra =
        message.extraButton.isEmpty() ? nullptr : box.addButton(message.extraButton, QMessageBox::ActionRole);
    box.exec();
    if (extra && box.clickedButton() == extra)
        return MessageAnswer::Extra;
    return box.clickedButton() == ok ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

QString QtDialogs::openFile(const FileRequest &request)
{
    return QFileDialog::getOpenFileName(m_parent, request.title, request.directory, request.filter);
}

QString QtDialogs::saveFile(const FileRequest &request)
{
    const QFileDialog::Options options =
        request.confirmOverwrite ? QFileDialog::Options() : QFileDialog::Options(QFileDialog::DontConfirmOverwrite);
    return QFileDialog::getSaveFileName(m_parent, request.title, request.directory, request.filter, nullptr, options);
}

bool QtDialogs::openFolder(const QString &folder)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace vetrel
