#pragma once

#include "AIKit/MyDaySnapshot.h"
#include "AIKit/MyDaySummary.h"
#include "PersistenceKit/Calendar.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace kelvo {

class AIService;
class AppSettings;
class DSActivityIndicator;
class DSSymbolView;
class DetailSymbolButton;
class WorkspaceState;

// The card at the top of the My Day board: a headline and a few lines about
// the day. On its own it counts the day's tasks (localSummary). With an AI
// provider chosen it shows the day's briefing instead: one cached for today
// at once, or, when the user clicks "Refresh briefing", a new one asked of the
// provider and cached for the day it arrived.
//
// Nothing is sent without the user asking: showing the card only reads the
// cache. A request is never made for an empty day. A failed request changes
// nothing and shows nothing; a briefing, once held, stays for the life of the
// card, whatever new counts the board gives. A request still running when
// the card goes away still caches its briefing.
//
// The workspace and the settings must outlive the card (and any request it
// started). Main thread only.
class MyDaySummaryCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MyDaySummaryCard)

public:
    struct Text
    {
        QString headline;
        QString body;
        friend bool operator==(const Text &, const Text &) = default;
    };

    // One line of the body as shown: a bullet line lost its "- ", "• " or
    // "* "; `text` is inline Markdown.
    struct BodyLine
    {
        bool bullet = false;
        QString text;
        friend bool operator==(const BodyLine &, const BodyLine &) = default;
    };

    // `counts` is the board's view of the day; the briefing request reads the
    // day's tasks from the workspace when it is made.
    MyDaySummaryCard(const MyDayCounts &counts, WorkspaceState &workspace, AppSettings &settings,
        QWidget *parent = nullptr, Calendar calendar = Calendar::current());
    ~MyDaySummaryCard() override;

    // A new view of the day from the board; a held briefing stays.
    void setCounts(const MyDayCounts &counts);
    const MyDayCounts &counts() const { return m_counts; }

    // Shows today's cached briefing when there is one and none is held.
    void loadSummaryIfNeeded();
    // Asks the provider for a briefing of the day (not for an empty day, not
    // without a service); the answer is shown and cached.
    void refreshSummary();

    const std::optional<MyDaySummary> &aiSummary() const { return m_aiSummary; }
    bool isLoading() const { return m_loading; }
    // What the card shows now.
    Text shownText() const;
    DetailSymbolButton *refreshButton() const { return m_refresh; }

    // The card's own text for a day of `counts`: a line for each group of
    // open tasks, or, when the day's only tasks are recent completions, a
    // line that counts them.
    static Text localSummary(const MyDayCounts &counts);
    // "- **N** singular" for 1, "- **N** plural" for more; none below 1.
    static std::optional<QString> countLine(qsizetype count, const QString &singular, const QString &plural);
    // The body split into the lines shown: blank lines dropped, each trimmed
    // of blanks and tabs.
    static QList<BodyLine> bodyLines(const QString &body);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The request of refreshSummary(): caches a briefing that arrives, and
    // hands the outcome to the card when it still exists.
    static QCoro::Task<void> request(QPointer<MyDaySummaryCard> card, std::shared_ptr<const AIService> service,
        MyDaySnapshot snapshot, WorkspaceState *workspace, AppSettings *settings, Calendar calendar);
    void setLoading(bool loading);
    void finishRequest(const std::optional<MyDaySummary> &summary);
    void updateContent();

    MyDayCounts m_counts;
    WorkspaceState &m_workspace;
    AppSettings &m_settings;
    Calendar m_calendar;
    std::optional<MyDaySummary> m_aiSummary;
    bool m_loading = false;

    DSSymbolView *m_icon = nullptr;
    QLabel *m_headline = nullptr;
    DSActivityIndicator *m_spinner = nullptr;
    DetailSymbolButton *m_refresh = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
};

} // namespace kelvo
