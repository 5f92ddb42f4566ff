#pragma once

#include "NotesEngine/LinkedFolder.h"

#include <QList>
#include <QWidget>

namespace kelvo {

class EditorHeaderLine;

// The header above a linked file's editor: the file's name without its
// extension in large bold type, and under it where the file lies: the
// linked folder's name, then the folders below it joined by " › ".
//
// The header shows what it was last given; its page hands it the folders
// again whenever they change. Main thread only.
class FileEditorHeader final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileEditorHeader)

public:
    explicit FileEditorHeader(const QString &path, QWidget *parent = nullptr);

    void setFolders(const QList<LinkedFolder> &folders);

    QString titleText() const;
    QString locationText() const;

    // The file's name without its last extension ("a.b.md" gives "a.b").
    static QString title(const QString &path);
    // The first linked folder (in list order) whose root holds the file
    // gives its name, followed by the folders between the root and the file
    // ("Docs", "Docs › a › b"); a file in no linked folder gives the name of
    // the folder that holds it.
    static QString location(const QString &path, const QList<LinkedFolder> &folders);

private:
    QString m_path;
    EditorHeaderLine *m_title = nullptr; // child
    EditorHeaderLine *m_location = nullptr; // child
};

} // namespace kelvo
