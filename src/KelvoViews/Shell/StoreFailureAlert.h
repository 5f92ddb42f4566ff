#pragma once

#include "PersistenceKit/StoreError.h"

#include <QObject>
#include <memory>

class QPushButton;

namespace kelvo {

class DSAlert;

// What the program shows when its store cannot be opened at start, as its
// only window (started from the desktop's launcher, standard error is seen
// by no one): the design system's alert with the store's message
// (KelvoMacApp::storeFailureMessage()), the data folder, and what the user
// can do about that kind of failure, in the middle of the screen. "Open Data
// Folder" shows the folder in the file manager and keeps the alert on
// screen; "Quit" (also Return and Escape) ends the start. Main thread only.
class StoreFailureAlert final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreFailureAlert)

public:
    StoreFailureAlert(const StoreError &error, const QString &dataFolder);
    ~StoreFailureAlert() override;

    // Shows the alert until the user quits it (or the application quits).
    void runUntilQuit();

    DSAlert &alert() const { return *m_alert; }
    QPushButton *openFolderButton() const { return m_openFolder; }
    QPushButton *quitButton() const { return m_quit; }

    // What the user can do about a failure of this kind.
    static QString advice(StoreError::Kind kind);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centre();

    QString m_dataFolder;
    std::unique_ptr<DSAlert> m_alert;
    QPushButton *m_openFolder = nullptr; // the alert's
    QPushButton *m_quit = nullptr; // the alert's
};

} // namespace kelvo
