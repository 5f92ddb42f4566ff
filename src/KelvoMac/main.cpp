#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvo"));
    QApplication::setOrganizationDomain(QStringLiteral("kelvo.app"));
    QApplication::setDesktopFileName(QStringLiteral("app.kelvo.Kelvo"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kelvo"));
    window.resize(1100, 720);
    window.show();
    return QApplication::exec();
}
