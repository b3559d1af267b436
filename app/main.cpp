#include <QApplication>

#include "startup.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return verdalix::app::runApplication(app, QString::fromLocal8Bit(argv[0]));
}
