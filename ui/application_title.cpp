// SPDX-License-Identifier: GPL-3.0-or-later
#include "application_title.h"

#include <QFileInfo>

namespace verdalix::ui {

namespace {
QString g_title = QStringLiteral("Verdalix");
}

QString applicationTitleFor(const QString& executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    // An empty or one-character name stays as it is. The first character keeps its case, so
    // mailTool.exe gives mailtool.
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

const QString& applicationTitle()
{
    return g_title;
}

void setApplicationTitle(const QString& title)
{
    g_title = title;
}

Point centredPosition(int screenWidth, int screenHeight, int windowWidth, int windowHeight)
{
    // A window wider than the screen starts left of it: 800 on 600 gives 300 - 400 = -100.
    return {screenWidth / 2 - windowWidth / 2, screenHeight / 2 - windowHeight / 2};
}

}  // namespace verdalix::ui
