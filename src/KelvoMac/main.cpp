#include "DesignSystem/DSAccent.h"
#include "KelvoFeatures/Settings/AppSettings.h"
#include "MarkdownEditor/core/EditorAccent.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/UserDefaults.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The store and the settings live under these names in the XDG folders.
    QApplication::setApplicationName(QStringLiteral("Kelvo"));
    QApplication::setOrganizationDomain(QStringLiteral("kelvo.app"));
    QApplication::setDesktopFileName(QStringLiteral("app.kelvo.Kelvo"));

    auto store = kelvo::KelvoStore::open(false);
    if (!store) {
        const QString message
            = QCoreApplication::translate("KelvoMacApp", "Cannot open the Kelvo data store: ")
            + store.error().message;
        std::fprintf(stderr, "%s\n", qPrintable(message));
        QMessageBox::critical(nullptr, QStringLiteral("Kelvo"), message);
        return 1;
    }

    kelvo::AppSettings::Services services;
    services.applyEditorAccent
        = [](const kelvo::DSAccent &accent) { kelvo::EditorAccent::apply(accent.id()); };
    kelvo::AppSettings settings(kelvo::UserDefaults::standard(), std::move(services));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kelvo"));
    window.resize(1100, 720);
    window.show();
    return QApplication::exec();
}
