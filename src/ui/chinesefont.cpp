#include "ui/chinesefont.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace vetrel {

void preferChineseFace()
{
    // Nearly every text of the window is Chinese. Asked for the platform's
    // default face (DejaVu Sans on Debian), which has no Han glyphs, Qt asks
    // fontconfig for a fallback list and loads the CJK face beside it for
    // every font it meets; the CJK face has Latin letters and digits too, so
    // one face draws it all, the same face wherever the text comes from.
    const QString family = QStringLiteral("Noto Sans CJK SC");
    if (!QFontDatabase::families().contains(family))
        return;
    QFont font = QApplication::font();
    font.setFamilies({family});
    QApplication::setFont(font);
    // The login title asks for 黑体 (SimHei), a Windows face; where it is
    // missing fontconfig would hand over DejaVu Sans with the Han from a
    // fallback. The CJK face is a Hei face too.
    QFont::insertSubstitution(QStringLiteral("黑体"), family);
}

} // namespace vetrel
