#pragma once

#include "KelvoViews/ViewKit/ViewEnvironment.h"

#include <QList>
#include <QWidget>
#include <array>
#include <optional>

class QLabel;
class QScrollArea;

namespace kelvo {

class SidebarItemRowView;

// The content of the settings window: a dark floating list of the seven
// panes on the leading side and the selected pane under its heading on the
// trailing side, 660 × 560 in all.
//
// The list of panes is one stop of the window's Tab order, as a list is: Tab
// enters it on the selected pane's row and leaves it for that pane. The
// arrows (Up, Down, Home, End and the page keys) move between its rows and
// open each row's pane as they go, as a click, Space or Return on the row
// does.
//
// Only the selected pane exists: selecting another one deletes it (with
// whatever was typed into it) and makes the new one afresh. Every window
// opens on General. Settings that a pane changes are stored as they change,
// so nothing is lost on a switch or when the window closes.
//
// A pane whose objects the environment lacks (the AI keys, the Microsoft
// sync engine, the feedback client) shows a sentence that says so instead.
//
// The environment's objects must outlive the view; main thread only.
class SettingsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsView)

public:
    enum class Pane { general, appearance, tasks, notes, intelligence, accounts, feedback };
    Q_ENUM(Pane)

    static constexpr std::array<Pane, 7> allPanes { Pane::general, Pane::appearance, Pane::tasks, Pane::notes,
        Pane::intelligence, Pane::accounts, Pane::feedback };
    static constexpr QSize fixedSize { 660, 560 };
    // The width a pane gets: the window less the pane list, and less a
    // vertical scroll bar. A pane must fit it in every state: the column
    // does not scroll sideways.
    static int paneWidth();

    // The case name: "general", "appearance", ...
    static QString rawValue(Pane pane);
    // The pane whose raw value is exactly `raw`; none for any other text.
    static std::optional<Pane> pane(QStringView raw);
    // The raw value with its first letter upper-case ("Intelligence").
    static QString title(Pane pane);
    // The symbol of the pane's row.
    static QString icon(Pane pane);

    explicit SettingsView(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~SettingsView() override;

    Pane currentPane() const { return m_pane; }
    void setCurrentPane(Pane pane);
    // The selected pane's view.
    QWidget *paneView() const { return m_paneView; }
    QString heading() const;

Q_SIGNALS:
    void currentPaneChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makePane(Pane pane, QWidget *parent) const;
    void showPane();
    // An arrow, Home, End or page key on a row of the pane list; true when
    // it was taken.
    bool moveByKey(qsizetype row, int key);

    ViewEnvironment m_environment;
    Pane m_pane = Pane::general;
    QList<SidebarItemRowView *> m_rows;
    QLabel *m_heading = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_paneView = nullptr; // child of the scroll area
};

} // namespace kelvo
