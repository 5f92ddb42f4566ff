#pragma once

// The whole program as a user starts it, on a generated library: its stores
// and its settings.json in `library`.

#include "KelvoViews/Shell/KelvoMacApp.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/UserDefaults.h"

#include <QApplication>
#include <memory>

namespace kelvo::bench {

inline std::unique_ptr<KelvoMacApp> startProgramOn(const QString &library, UserDefaults &defaults)
{
    QApplication::setApplicationName(QStringLiteral("Kelvo"));
    QApplication::setOrganizationDomain(QStringLiteral("kelvo.app"));
    KelvoMacApp::Environment environment = KelvoMacApp::Environment::standard();
    environment.openStore = [library] {
        KelvoStore::Environment store = KelvoStore::Environment::standard();
        store.directory = library;
        return KelvoStore::open(false, store);
    };
    environment.defaults = &defaults;
    auto started = KelvoMacApp::start(std::move(environment));
    if (!started)
        qFatal("Cannot start: %s", qUtf8Printable(started.error().message));
    return std::move(started.value());
}

} // namespace kelvo::bench
