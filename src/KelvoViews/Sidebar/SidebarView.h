#pragma once

#include "KelvoViews/Sidebar/SidebarColumnLayout.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <memory>
#include <optional>

class QScrollArea;

namespace kelvo {

class KeyHold;
class SidebarFooter;
class SidebarPresenter;
struct SidebarEntry;
struct ViewEnvironment;

// The sidebar panel: dark in both appearances, rounded, with a soft shadow;
// an empty band at the top (under the title bar), the scrolling column of
// SidebarPresenter's entries, and the footer with the sync status and the
// settings button.
//
// The column is as tall as all its lines (SidebarColumnLayout knows each
// line's height from its entry), but only the lines in or near the visible
// part have widgets, made or taken from a pool of spare rows as the column
// scrolls, resizes or changes. The rename field and the line that holds the
// keyboard focus keep their widgets wherever they are; a new rename field is
// scrolled into view and takes the keyboard as it shows. When a rename
// begins before its item's line is in the column (a new list comes with the
// store's next delivery of changes), the keys typed meanwhile wait for the
// field (KeyHold).
//
// The lines are one stop of the window's Tab order, as a list is
// (tabStop()): the arrows, Home, End and the page keys move between them,
// scrolling as they go; Return opens a line, and the context-menu key (or
// Shift+F10) its menu. When the line with the keyboard goes, the keyboard
// goes on to the row of what a rename field renamed, or else to the row
// that took the gone one's place (the line above it at the end of a run of
// rows). The footer's buttons are stops of their own.
//
// Lines keep their widgets by identity: after a change the view updates the
// widget of every placed entry whose key and kind it already shows, and
// makes widgets only for new lines. A save elsewhere therefore neither
// rebuilds the column nor resets hover, nor takes the focus from a rename
// field; a row whose entry is unchanged is not touched.
//
// Made by the shell each time the sidebar is shown; the environment's state
// objects must outlive it. Main thread only.
class SidebarView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarView)

public:
    explicit SidebarView(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~SidebarView() override;

    SidebarPresenter &presenter() const { return *m_presenter; }
    // The widget that shows the line with this key; null when there is no
    // such line or it is scrolled too far away to have a widget.
    QWidget *lineWidget(const QString &key) const { return m_lines.value(key).widget; }
    // Scrolls the least that brings the line into view, and returns its
    // widget (null when there is no such line).
    QWidget *scrollToLine(const QString &key);
    SidebarFooter *footer() const { return m_footer; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // Where Tab enters the lines: the line that holds the keyboard, else the
    // selected row, else the first line in view that takes the keyboard;
    // null when no line is placed.
    QWidget *tabStop() const;
    // Whether `widget` is (in) one of the lines, which Tab enters only
    // through tabStop().
    bool isLineWidget(const QWidget *widget) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Column;

    struct Line
    {
        QWidget *widget = nullptr;
        int kind = -1; // the SidebarEntry::Kind it was made for
        // The entry it was last placed for.
        QString key;
        qsizetype index = -1;
        QUuid recordID;
        QString path;
    };

    void reconcile();
    int lineHeight(const SidebarEntry &entry);
    // Gives widgets to the lines near the visible part (and to the pinned
    // ones) and takes them from the others.
    void placeLines();
    void placeLinesOnce();
    QWidget *takeLine(const SidebarEntry &entry);
    void releaseLine(const Line &line);
    QWidget *makeLine(const SidebarEntry &entry);
    void updateLine(QWidget *line, const SidebarEntry &entry);
    qsizetype indexOf(const QString &key) const;
    // The index of the line that holds the focus; -1 when none does.
    qsizetype focusedLine() const;
    // Scrolls the line into view and gives it the focus; false when it has
    // no widget that can take it.
    bool focusLine(qsizetype index, Qt::FocusReason reason);
    // The keyboard to what follows `gone`, a line that held it and went.
    void focusSuccessor(const Line &gone);
    // Opens the menu of the line `line` (a row or a header); false when it is
    // no widget.
    bool openMenu(QObject *line);
    // An arrow, Home, End or page key on a line; true when it was taken.
    bool moveFocusByKey(int key);
    void runWithEntry(const QString &key, const std::function<void(const SidebarEntry &)> &action);
    void showIconPicker(const QUuid &recordID);

    std::unique_ptr<SidebarPresenter> m_presenter;
    QScrollArea *m_scroll = nullptr; // child
    Column *m_column = nullptr; // owned by m_scroll
    SidebarFooter *m_footer = nullptr; // child
    SidebarColumnLayout m_layout; // of m_presenter's entries, as of the last reconcile()
    QList<qsizetype> m_renameIndices; // the rename fields' lines: always placed
    std::optional<int> m_rowHeights[2]; // an item row's height without and with a count
    QHash<QString, Line> m_lines; // the placed lines; widgets: children of m_column
    QList<QWidget *> m_spareRows; // hidden SidebarDropRows, children of m_column
    bool m_placing = false;
    bool m_placeAgain = false;
    QPointer<KeyHold> m_keyHold; // while a rename waits for its field
};

} // namespace kelvo
