/*
 * Shows a headline and body lines for the day, taken from a held AI briefing or else from the task
 * counts. New counts, a cached briefing, a settings change and the start or end of a request all
 * lead to updateContent(), which sets the header widgets and rebuilds the body rows from
 * shownText(). Both sources give the body as Markdown lines, so bodyLines() and bodyLabel() treat
 * them alike. refreshSummary() hands its work to a coroutine that does not depend on the card
 * staying alive and reports back through finishRequest().
 */
#include "KelvoViews/AI/MyDaySummaryCard.h"

#include "AIKit/AIService.h"
#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSActivityIndicator.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSSymbolView.h"
#include "DesignSystem/DSTextLabel.h"
#include "KelvoState/AI/InlineMarkdown.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/ViewKit/DetailSymbolButton.h"
#include "KelvoState/AI/AIController.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/CharacterClasses.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace kelvo {

namespace {

constexpr qreal cornerRadius = 14;

// A small filled circle in the accent colour, on the first line of a bullet.
class BulletDot final : public QWidget
{
public:
    explicit BulletDot(QWidget *parent)
        : QWidget(parent)
    {
        // As tall as one line of body text, so a dot aligned to the top of its row is centred on
        // the first line even when the text wraps. For a line height of 18 the circle starts at
        // (18 - 4) / 2 = 7.
        setFixedSize(4, QFontMetrics(DSFont::body()).height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dsAccent(this).color().resolve(dsAppearance(this)));
        painter.drawEllipse(QRectF(0, (height() - 4) / 2.0, 4, 4));
    }
};

QLabel *bodyLabel(const QString &text, QWidget *parent)
{
    // The model's inline Markdown, its text escaped: nothing in it is read
    // as markup, and only http(s) links are kept.
    auto *label = new DSTextLabel(QString(), DSFont::body(), DSColor::textSecondary(), parent);
    // Set explicitly, so that Qt does not guess from the text whether it is HTML.
    label->setTextFormat(Qt::RichText);
    label->setText(InlineMarkdown::toHtml(InlineMarkdown::parse(text)));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

} // namespace

MyDaySummaryCard::MyDaySummaryCard(const MyDayCounts &counts, WorkspaceState &workspace, AppSettings &settings,
    QWidget *parent, Calendar calendar)
    : QWidget(parent)
    , m_counts(counts)
    , m_workspace(workspace)
    , m_settings(settings)
    , m_calendar(std::move(calendar))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Maximum keeps the card from growing taller than its content when the board has room to
    // spare.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    m_icon = new DSSymbolView(QStringLiteral("sun.max"), 13, dsAccent(parent).color(), this);
    top->addWidget(m_icon, 0, Qt::AlignTop);
    m_headline = new DSTextLabel(QString(), DSFont::system(14, QFont::DemiBold), DSColor::textPrimary(), this);
    m_headline->setWordWrap(true);
    top->addWidget(m_headline, 1, Qt::AlignTop);
    top->addSpacing(6);
    m_spinner = new DSActivityIndicator(14, this);
    top->addWidget(m_spinner, 0, Qt::AlignTop);
    m_refresh = new DetailSymbolButton(
        QStringLiteral("arrow.clockwise"), 12, DSColor::textMuted(), tr("Refresh briefing"), this);
    m_refresh->setToolTip(tr("Refresh briefing"));
    top->addWidget(m_refresh, 0, Qt::AlignTop);
    column->addLayout(top);
    connect(m_refresh, &QAbstractButton::clicked, this, &MyDaySummaryCard::refreshSummary);

    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(5);
    column->addWidget(m_body);

    // The service may have come or gone, which decides whether the refresh button shows. A held
    // briefing is not dropped here.
    connect(&m_settings, &AppSettings::aiServiceInputsChanged, this, &MyDaySummaryCard::updateContent);
    // Fills the card from the counts alone; the cache is first read in showEvent().
    updateContent();
}

MyDaySummaryCard::~MyDaySummaryCard() = default;

void MyDaySummaryCard::setCounts(const MyDayCounts &counts)
{
    // Equal counts would only rebuild the same rows.
    if (counts == m_counts)
        return;
    // Must be worked out before m_counts is overwritten on the next line.
    const bool emptinessChanged = counts.isEmpty() != m_counts.isEmpty();
    m_counts = counts;
    if (emptinessChanged)
        loadSummaryIfNeeded();
    updateContent();
}

void MyDaySummaryCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadSummaryIfNeeded();
}

void MyDaySummaryCard::loadSummaryIfNeeded()
{
    // A held briefing is not replaced from the cache, and while a request runs its answer is
    // awaited instead.
    if (!m_settings.aiService() || m_aiSummary || m_loading)
        return;
    // Only the cache: a request goes out when the user asks for one.
    if (std::optional<MyDaySummary> cached = m_settings.cachedMyDaySummary(m_workspace.now(), m_calendar)) {
        m_aiSummary = std::move(cached);
        updateContent();
    }
}

void MyDaySummaryCard::refreshSummary()
{
    std::shared_ptr<const AIService> service = m_settings.aiService();
    if (!service || m_counts.isEmpty())
        return;
    // Comes before the request, because a coroutine that finished without suspending would already
    // have cleared the flag, and the spinner would then stay. Loading also hides the refresh
    // button, so a second click cannot start another request meanwhile.
    setLoading(true);
    // The full snapshot, with the related notes, only now that it is sent.
    MyDaySnapshot full = m_workspace.ai()->workspaceBridge().makeMyDaySnapshot(m_workspace.now(), m_calendar);
    // The returned task is dropped; the coroutine keeps running by itself and owns the service
    // pointer, snapshot and calendar passed to it.
    request(this, std::move(service), std::move(full), &m_workspace, &m_settings, m_calendar);
}

// Static, with its arguments taken by value, because the card may be deleted during the co_await:
// nothing after it may touch a member except through `card`, which is null by then. The shared
// pointer keeps the service alive even if the settings switch to another one.
QCoro::Task<void> MyDaySummaryCard::request(QPointer<MyDaySummaryCard> card, std::shared_ptr<const AIService> service,
    MyDaySnapshot snapshot, WorkspaceState *workspace, AppSettings *settings, Calendar calendar)
{
    AIResult<MyDaySummary> result = co_await service->summarizeMyDay(std::move(snapshot), workspace->now());
    std::optional<MyDaySummary> summary;
    if (result) {
        summary = result.take();
        // The clock is read again after the wait, so a briefing asked for at 23:59 and answered at
        // 00:01 is stored with the later time.
        settings->storeMyDaySummary(summary->headline, summary->body, workspace->now(), calendar);
    }
    if (card)
        card->finishRequest(summary);
}

void MyDaySummaryCard::finishRequest(const std::optional<MyDaySummary> &summary)
{
    // A failure is dropped without a word: the card keeps what it showed.
    if (summary)
        m_aiSummary = summary;
    // Also refreshes the content, so the new briefing appears in the same step as the spinner
    // goes.
    setLoading(false);
}

void MyDaySummaryCard::setLoading(bool loading)
{
    m_loading = loading;
    updateContent();
}

MyDaySummaryCard::Text MyDaySummaryCard::shownText() const
{
    if (m_aiSummary)
        return { m_aiSummary->headline, m_aiSummary->body };
    return localSummary(m_counts);
}

// Builds the body as Markdown bullets. With 2 overdue and 1 due today it reads "- **2** overdue —
// reschedule or tackle first", then "- **1** task for today", under the headline "A few things
// need catching up". Only the overdue count chooses the headline; carried-over tasks do not change
// it.
MyDaySummaryCard::Text MyDaySummaryCard::localSummary(const MyDayCounts &counts)
{
    if (counts.isEmpty())
        return { tr("Clean slate"), tr("Nothing on your plate today — enjoy the calm, or add a task below.") };
    QStringList lines;
    // The translated text begins with the "**" that closes the bold number, so a translation has
    // to keep it.
    if (counts.overdue > 0)
        lines.append(u"- **" + QString::number(counts.overdue) + tr("** overdue — reschedule or tackle first"));
    // Groups with a count below 1 add no line, which is what lets the isEmpty() test below detect
    // a day without open tasks.
    const auto add = [&lines](qsizetype count, const QString &singular, const QString &plural) {
        if (std::optional<QString> line = countLine(count, singular, plural))
            lines.append(*line);
    };
    add(counts.dueToday, tr("task for today"), tr("tasks for today"));
    add(counts.carriedOver, tr("task carried over from earlier"), tr("tasks carried over from earlier"));
    add(counts.dueTomorrow, tr("task due tomorrow"), tr("tasks due tomorrow"));
    // The day's only news is what was done: the card says so, rather than
    // show its headline over nothing.
    if (lines.isEmpty())
        add(counts.completedRecently, tr("task done since yesterday"), tr("tasks done since yesterday"));
    return { counts.overdue == 0 ? tr("Here's your day at a glance") : tr("A few things need catching up"),
        lines.join(u'\n') };
}

std::optional<QString> MyDaySummaryCard::countLine(qsizetype count, const QString &singular, const QString &plural)
{
    if (count < 1)
        return std::nullopt;
    return u"- **" + QString::number(count) + u"** " + (count == 1 ? singular : plural);
}

QList<MyDaySummaryCard::BodyLine> MyDaySummaryCard::bodyLines(const QString &body)
{
    QList<BodyLine> lines;
    // Besides the usual line ends this splits at the Unicode line separator, paragraph separator
    // and next-line characters. "\r\n" stands first so that the pair is matched as one break.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\n\\r\\x{2028}\\x{2029}\\x{85}]"));
    for (const QString &piece : body.split(breaks, Qt::SkipEmptyParts)) {
        const QString line = chars::trimmedBlanksAndTabs(piece).toString();
        // SkipEmptyParts drops only pieces of no length; one made of blanks becomes empty through
        // the trimming.
        if (line.isEmpty())
            continue;
        BodyLine shown { .bullet = false, .text = line };
        // "- **2** overdue" becomes a bullet with the text "**2** overdue". The blank is part of
        // each marker, so a line that opens with bold text, such as "**Note** call back", stays a
        // plain line with its asterisks. Each marker is two characters long, which mid(2) relies
        // on.
        for (const QStringView marker : { u"- ", u"• ", u"* " }) {
            if (line.startsWith(marker)) {
                shown = { .bullet = true, .text = line.mid(2) };
                break;
            }
        }
        lines.append(shown);
    }
    return lines;
}

void MyDaySummaryCard::updateContent()
{
    const DSAccent &accent = dsAccent(this);
    const Text text = shownText();
    m_icon->setSymbol(m_aiSummary ? QStringLiteral("sparkles") : QStringLiteral("sun.max"));
    // Read again on each update, so the icon takes on the accent in force now.
    m_icon->setColor(accent.color());
    m_headline->setText(text.headline);
    m_spinner->setVisible(m_loading);
    m_refresh->setVisible(!m_loading && m_settings.aiService() != nullptr);

    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden at once, because deleteLater() leaves the old row a child of m_body until the
            // event loop runs, and it would show together with the new rows. The layout item
            // itself belongs to this loop after takeAt() and is deleted directly.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QList<BodyLine> lines = bodyLines(text.body);
    for (const BodyLine &line : lines) {
        auto *row = new QWidget(m_body);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(7);
        if (line.bullet)
            layout->addWidget(new BulletDot(row), 0, Qt::AlignTop);
        // The stretch gives the label all the width beside the dot, which its word wrap needs.
        layout->addWidget(bodyLabel(line.text, row), 1);
        m_bodyLayout->addWidget(row);
    }
    // A hidden widget takes no part in the column, so an empty body leaves no gap below the
    // headline.
    m_body->setVisible(!lines.isEmpty());
    update();
}

void MyDaySummaryCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DSAppearance appearance = dsAppearance(this);
    // The inset of half a pixel puts the 1 px outline wholly inside the widget and on whole pixels
    // along the straight edges.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, cornerRadius, cornerRadius);
    // Scales the colour's own alpha instead of replacing it, so a colour that is already
    // translucent stays so. With opaque colours the three fills together hide 1 - 0.45 × 0.88 ×
    // 0.65, about 74 %, of what lies behind, and about 94 % over an image.
    const auto fill = [&](QColor color, qreal opacity) {
        color.setAlphaF(float(color.alphaF() * opacity));
        painter.fillPath(path, color);
    };
    // Back to front: the window colour, the accent's tint, then a veil that
    // stands in for the translucent material.
    // Over a photograph the card is nearly opaque, so its text stays legible.
    fill(DSColor::windowBackground().resolve(appearance), appearance.isOverImage() ? 0.9 : 0.55);
    const QColor accent = dsAccent(this).color().resolve(appearance);
    fill(accent, 0.12);
    fill(palette().color(QPalette::Window), 0.35);
    QColor stroke = accent;
    // Set on a copy, after the fills, so the outline is stronger than the accent's tint inside it.
    stroke.setAlphaF(0.28f);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(path);
}

} // namespace kelvo
