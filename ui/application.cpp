/*
 * Derives a caption from the executable's path, keeps the current one in a single string and puts
 * it on the error box. An error's message travels as bytes: showErrorBox passes it through
 * errorBoxText, fromBytes decodes the result with the active code page, and MessageBox shows it.
 * The two cursor guards share Qt's application-wide stack of override cursors, so they must end in
 * the reverse order of their creation.
 */
#include "application.h"

#include <QApplication>
#include <QFileInfo>

#include "message_box.h"
#include "text/encoding.h"
#include "text/errors.h"

namespace verdalix::ui {

namespace {
QString g_title = QStringLiteral("Verdalix");
}

QString applicationTitleFor(const QString& executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // Cutting at the first dot turns a.b.exe into a, and a name that begins with a dot into an
    // empty title.
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

const QString& applicationTitle() { return g_title; }
void setApplicationTitle(const QString& title) { g_title = title; }

Point centredPosition(int screenWidth, int screenHeight, int windowWidth, int windowHeight)
{
    return {screenWidth / 2 - windowWidth / 2, screenHeight / 2 - windowHeight / 2};
}

std::string toBytes(const QString& text, text::CodePage cp)
{
    const QByteArray utf8 = text.toUtf8();
    // The explicit length carries NUL characters inside the text through.
    return text::encodeFromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), cp);
}

QString fromBytes(std::string_view bytes, text::CodePage cp)
{
    const std::string utf8 = text::decodeToUtf8(bytes, cp);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

BusyCursor::BusyCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}

NormalCursor::NormalCursor() : pushed_(QApplication::overrideCursor() != nullptr)
{
    if (pushed_)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
}

NormalCursor::~NormalCursor()
{
    if (pushed_)
        QApplication::restoreOverrideCursor();
}

void showErrorBox(QWidget* parent, std::string_view message)
{
    MessageBox::error(parent, applicationTitle(), fromBytes(errorBoxText(message), text::activeCodePage()));
}

}  // namespace verdalix::ui
