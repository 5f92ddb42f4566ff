#pragma once

#include "KelvoState/Search/PaletteAI.h"
#include "KelvoState/Search/PaletteItem.h"
#include "KelvoState/SystemServices/ServiceClock.h"

#include <QFuture>
#include <QList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace kelvo {

class AppSettings;
class DSSymbolView;
class PaletteRowView;
class PaletteSectionLabel;
class WorkspaceState;

// The command palette: a panel over the dimmed window with one query field
// and one keyboard-driven list of commands, AI actions and search hits
// (PaletteItems). The host lays it over the whole window while the
// workspace's isPaletteVisible holds and destroys it when that turns false,
// so every opening starts with an empty query, no hits and the first row
// selected; the mode is the workspace's paletteMode.
//
// Typing restarts a 0.15 s wait, after which the search asks for hits (never
// in mode ai, which keeps no hits); a result that a newer query or a change
// of mode has overtaken is dropped, so an older search never replaces newer
// hits. Every change of the query selects the first row again; arriving
// hits leave the selection alone. Up and down arrows move the selection and
// wrap around; the list scrolls to keep it in view. Return, or a click on a
// row, closes the palette and then runs the row's action; Escape or a click
// on the dimmed backdrop closes it. Closing (clearing isPaletteVisible) and
// the action run from the event loop, after the key or click that asked for
// them has been handled, since closing destroys this view; keys typed
// meanwhile wait (KeyHold) and go to what the action brings.
//
// Main thread only. The workspace, the settings and the clock must outlive
// the view.
class CommandPaletteView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommandPaletteView)

public:
    // Delivers at most the model's number of hits for the raw query.
    using SearchFunction = std::function<QFuture<QList<SearchHit>>(const QString &query)>;

    struct Environment
    {
        WorkspaceState *workspace = nullptr;
        AppSettings *settings = nullptr;
        // The search model's search; empty: no hits.
        SearchFunction search;
        // Opens the settings window.
        std::function<void()> openSettings;
        PaletteAI ai;
        // Times the wait before a search; null: the system clock.
        ServiceClock *clock = nullptr;
    };

    static constexpr std::chrono::milliseconds searchDelay { 150 };
    static constexpr int panelWidth = 580;
    static constexpr int panelTop = 110;
    static constexpr int maxListHeight = 380;

    explicit CommandPaletteView(Environment environment, QWidget *parent = nullptr);
    ~CommandPaletteView() override;

    QString query() const;
    const QList<SearchHit> &hits() const { return m_hits; }
    // May point past the end of items(): then no row is highlighted.
    int selectedIndex() const { return m_selectedIndex; }
    // The rows of the mode that the query keeps, and all rows (those, the
    // hits, the assistant row), as they are now.
    QList<PaletteItem> commands() const;
    QList<PaletteItem> items() const;

    // Moves the selection by `step` rows, wrapping; nothing without rows.
    void moveSelection(int step);
    // Closes the palette, then runs the row's action; nothing for an index
    // outside items().
    void activate(int index);
    // Clears the workspace's isPaletteVisible.
    void close();

    QLineEdit *field() const { return m_field; }
    QWidget *panel() const { return m_panel; }
    // The shown rows and section labels, top to bottom.
    QList<QWidget *> listEntries() const;

Q_SIGNALS:
    // New hits were stored and the list shows them.
    void hitsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void queryEdited();
    void modeChanged();
    void restartSearch();
    void runSearch(quint64 serial);
    void rebuildList();
    void updateSelection(bool scrollIntoView);
    void layoutPanel();
    bool handleKey(QKeyEvent *event);

    Environment m_environment;
    std::unique_ptr<ServiceClock> m_ownClock;
    ServiceClock *m_clock = nullptr;

    QList<SearchHit> m_hits;
    int m_selectedIndex = 0;
    quint64 m_searchSerial = 0;
    std::unique_ptr<ServiceClock::Timer> m_searchTimer;

    QWidget *m_panel = nullptr;
    DSSymbolView *m_modeIcon = nullptr;
    QLineEdit *m_field = nullptr;
    QWidget *m_divider = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    // Every row widget made so far, in list order; the first m_rows.size()
    // show the current rows, the rest are hidden until a longer list.
    QList<PaletteRowView *> m_rowPool;
    QList<PaletteRowView *> m_rows;
    PaletteSectionLabel *m_commandsLabel = nullptr;
    PaletteSectionLabel *m_resultsLabel = nullptr;
};

} // namespace kelvo
