#include "MarkdownEditor/view/MarkdownDocumentLayout.h"

#include "MarkdownEditor/core/MainThread.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <algorithm>
#include <cmath>

namespace kelvo {

namespace {

// A slice of idle layout; short enough that typing never waits on it.
constexpr qint64 kSliceNanoseconds = 6'000'000;
// Edits that touch more blocks than this are laid out lazily.
constexpr int kEagerBlocks = 64;
// How far decorations reach beyond their line's box (a task card's 76 px
// surface starts 10 px above the line); painting looks this far around.
constexpr qreal kDecorationReach = 80;

// The ranges of [start, end) that are not hidden, in order.
void appendVisible(QList<QTextLayout::FormatRange> &out, int start, int end, const QTextCharFormat &format,
    const std::vector<TextRange> &concealed)
{
    int from = start;
    for (const TextRange &hidden : concealed) {
        if (hidden.end() <= from)
            continue;
        if (hidden.location >= end)
            break;
        if (hidden.location > from)
            out.append({ from, hidden.location - from, format });
        from = std::max(from, hidden.end());
    }
    if (end > from)
        out.append({ from, end - from, format });
}

} // namespace

BlockLayoutSource::~BlockLayoutSource() = default;

QTextCharFormat concealedFormat(const QFont &base)
{
    // Letters whose advance is spaced by -100.05 % have no advance at all
    // (for advances below 33 px, as the spacing is computed in 1/64 px); the
    // font keeps its size, so no fallback font is ever looked for, as it
    // would be for a font too small to have glyphs.
    QFont font = base;
    font.setLetterSpacing(QFont::PercentageSpacing, -0.05);
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(Qt::transparent);
    return format;
}

MarkdownDocumentLayout::MarkdownDocumentLayout(QTextDocument *document, BlockLayoutSource *source)
    : QAbstractTextDocumentLayout(document)
    , m_source(source)
{
    m_sliceTimer.setSingleShot(true);
    m_sliceTimer.setInterval(0);
    connect(&m_sliceTimer, &QTimer::timeout, this, &MarkdownDocumentLayout::layoutSlice);
    // Restyling that a change sets off reaches us before the change itself
    // does (contentsChange comes before documentChanged); its invalidations
    // wait until the blocks are in step with the new text.
    connect(document, &QTextDocument::contentsChange, this, [this] { m_inChange = true; });
}

MarkdownDocumentLayout::~MarkdownDocumentLayout() = default;

const std::vector<TextRange> &MarkdownDocumentLayout::Block::concealed() const
{
    static const std::vector<TextRange> none;
    return dressing ? dressing->concealed : none;
}

const std::shared_ptr<LayoutFragment> &MarkdownDocumentLayout::Block::fragment() const
{
    static const std::shared_ptr<LayoutFragment> none;
    return dressing ? dressing->fragment : none;
}

const std::optional<BlockPresentation> &MarkdownDocumentLayout::Block::presentation() const
{
    static const std::optional<BlockPresentation> none;
    return dressing ? dressing->presentation : none;
}

QRectF MarkdownDocumentLayout::Block::paintBounds(qreal width) const
{
    if (dressing && dressing->paintBounds)
        return *dressing->paintBounds;
    return { 0, 0, width, height };
}

// Keeping the blocks in step with the document.

void MarkdownDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    Q_ASSERT(isMainThread());
    if (m_flushing)
        return;
    const QScopedValueRollback<bool> inDocumentChanged(m_inDocumentChanged, true);
    const bool edit = m_inChange;
    m_inChange = false;
    // Until the text view gives the document its width, lines are laid out
    // as wide as the editor's fallback container.
    const qreal width = document()->pageSize().width() > 0 ? document()->pageSize().width() : 600;
    const bool widthChanged = !qFuzzyCompare(width + 1, m_width + 1);
    m_width = width;
    const int count = document()->blockCount();

    if (widthChanged || m_blocks.empty() || (!edit && int(m_blocks.size()) != count)) {
        // New width: everything is laid out again, lazily; the old heights
        // serve as estimates until then, new blocks are estimated.
        const int oldCount = int(m_blocks.size());
        m_blocks.resize(std::size_t(count));
        m_firstUnlaid = 0;
        m_placedCount = 0;
        const HeightEstimate estimate = heightEstimate();
        QTextBlock block = document()->findBlockByNumber(oldCount);
        for (int i = oldCount; i < count && block.isValid(); ++i, block = block.next())
            m_blocks[std::size_t(i)].height = estimate.of(block);
        m_contentHeight = 0;
        for (Block &data : m_blocks) {
            data.laidOut = false;
            m_contentHeight += data.height;
        }
        m_pendingInvalidations.clear();
        m_anchor = std::min(m_anchor, std::max(0, count - 1));
        Q_EMIT documentSizeChanged(documentSize());
        Q_EMIT update();
        scheduleSlice();
        return;
    }
    if (!edit) {
        // The document asks for a layout of a range it did not change: a new
        // page size of the same width, or a range marked dirty.
        if (from == 0 && charsRemoved == 0 && charsAdded == document()->characterCount())
            return;
        invalidate({ from, charsAdded });
        return;
    }
    syncBlocks(from, charsRemoved, charsAdded);
}

void MarkdownDocumentLayout::syncBlocks(int from, int /*charsRemoved*/, int charsAdded)
{
    QTextDocument *doc = document();
    const int newCount = doc->blockCount();
    const int oldCount = int(m_blocks.size());
    const QTextBlock firstBlock = doc->findBlock(from);
    const int first = firstBlock.isValid() ? firstBlock.blockNumber() : newCount - 1;
    const QTextBlock lastBlock = doc->findBlock(from + charsAdded);
    const int lastNew = lastBlock.isValid() ? lastBlock.blockNumber() : newCount - 1;
    const int delta = newCount - oldCount;
    const int lastOld = lastNew - delta;
    // A changed block that was laid out away from the others (where the
    // view jumped to) is laid out again at once, as the others are.
    bool changedWasLaidOut = false;

    if (first < 0 || lastOld < first - 1 || lastOld >= oldCount) {
        m_blocks.clear();
        m_blocks.resize(std::size_t(newCount));
        m_firstUnlaid = 0;
        m_placedCount = 0;
        m_contentHeight = 0;
        m_anchor = 0;
    } else {
        changedWasLaidOut
            = lastNew - first + 1 <= kEagerBlocks && first < oldCount && m_blocks[std::size_t(first)].laidOut;
        // The changed blocks start afresh in place; only a change in the
        // number of lines moves the blocks after them.
        const int oldSpan = lastOld - first + 1;
        const int newSpan = lastNew - first + 1;
        const auto begin = m_blocks.begin() + first;
        for (auto it = begin; it != begin + oldSpan; ++it)
            m_contentHeight -= it->height;
        for (auto it = begin; it != begin + std::min(oldSpan, newSpan); ++it)
            *it = Block {};
        if (newSpan > oldSpan) {
            std::vector<Block> added(std::size_t(newSpan - oldSpan));
            m_blocks.insert(m_blocks.begin() + first + oldSpan, std::make_move_iterator(added.begin()),
                std::make_move_iterator(added.end()));
        }
        else
            m_blocks.erase(m_blocks.begin() + first + newSpan, m_blocks.begin() + first + oldSpan);
        if (m_firstUnlaid > lastOld)
            m_firstUnlaid += delta;
        else if (m_firstUnlaid > first)
            m_firstUnlaid = first;
        // A large insertion (a pasted text, a whole new text) is laid out
        // lazily like a new document, from its first block on.
        if (lastNew - first + 1 > kEagerBlocks)
            m_firstUnlaid = std::min(m_firstUnlaid, first);
        m_placedCount = std::min(m_placedCount, first);
        if (m_anchor > lastOld)
            m_anchor += delta;
        else if (m_anchor > first)
            m_anchor = first;
        m_anchor = std::clamp(m_anchor, 0, std::max(0, newCount - 1));
    }

    // The changed blocks inside the laid-out part are laid out now, so that
    // everything above the first unlaid block stays exact.
    const qreal oldBottom = contentBottom();
    QTextBlock block = doc->findBlockByNumber(first);
    // (What the edit's restyle asked to lay out again before this is read
    // by the layout here: those blocks are not laid out twice, which in a
    // line of 100 KB cost a key 110 ms more.)
    const std::size_t askedBefore = m_pendingInvalidations.size();
    const int laidFrom = block.isValid() ? block.position() : 0;
    int laidTo = laidFrom;
    int i = first;
    for (; i <= lastNew && (i < m_firstUnlaid || changedWasLaidOut) && block.isValid();
         ++i, block = block.next()) {
        layoutBlock(block, i);
        laidTo = block.position() + block.length();
    }
    if (laidTo > laidFrom)
        subtractRange(m_pendingInvalidations, { laidFrom, laidTo - laidFrom }, askedBefore);
    const HeightEstimate estimate = heightEstimate();
    for (; i <= lastNew && i < newCount && block.isValid(); ++i, block = block.next())
        setHeight(i, estimate.of(block));

    relayoutPending();
    reportChanges(!qFuzzyCompare(oldBottom, contentBottom()));
    const qreal top = first < int(m_blocks.size()) ? topOf(first) : contentBottom();
    Q_EMIT update(QRectF(0, top - kDecorationReach, m_width + kDecorationReach, 1e9));
    scheduleSlice();
}

void MarkdownDocumentLayout::invalidate(TextRange range)
{
    if (m_inChange) {
        m_pendingInvalidations.push_back(range);
        return;
    }
    m_pendingInvalidations.push_back(range);
    relayoutPending();
}

void MarkdownDocumentLayout::relayoutPending()
{
    if (m_pendingInvalidations.empty() || m_blocks.empty())
        return;
    const std::vector<TextRange> ranges = std::move(m_pendingInvalidations);
    m_pendingInvalidations.clear();
    QTextDocument *doc = document();
    int firstChanged = -1;
    QRectF dirty;
    for (const TextRange range : ranges) {
        QTextBlock block = doc->findBlock(std::max(0, range.location));
        if (!block.isValid())
            block = doc->lastBlock();
        const int end = std::max(range.location, range.end() - 1);
        const QTextBlock last = doc->findBlock(end);
        if (last.isValid() && last.blockNumber() - block.blockNumber() > kEagerBlocks) {
            // A wide range (a whole restyle) is laid out again lazily, from
            // its first block on; the old heights stand in until then.
            const int lastIndex = std::min(last.blockNumber(), int(m_blocks.size()) - 1);
            for (int index = block.blockNumber(); index <= lastIndex; ++index)
                m_blocks[std::size_t(index)].laidOut = false;
            m_firstUnlaid = std::min(m_firstUnlaid, block.blockNumber());
            Q_EMIT update();
            scheduleSlice();
            continue;
        }
        for (; block.isValid(); block = block.next()) {
            const int index = block.blockNumber();
            if (index >= int(m_blocks.size()))
                break;
            if (index < m_firstUnlaid || m_blocks[std::size_t(index)].laidOut) {
                const qreal oldHeight = m_blocks[std::size_t(index)].height;
                dirty = dirty.united(boxOf(index).adjusted(
                    -kDecorationReach, -kDecorationReach, kDecorationReach, kDecorationReach));
                layoutBlock(block, index);
                if (!qFuzzyCompare(oldHeight + 1, m_blocks[std::size_t(index)].height + 1)
                    && (firstChanged < 0 || index < firstChanged))
                    firstChanged = index;
            }
            if (block.position() + block.length() > end)
                break;
        }
    }
    reportChanges(firstChanged >= 0);
    if (firstChanged >= 0) {
        // What lies below the first block whose height changed moves; the
        // blocks laid out again above it are repainted too, or they would
        // show their old text where only the caret is drawn again.
        dirty = dirty.united(QRectF(0, topOf(firstChanged) - kDecorationReach, m_width + kDecorationReach, 1e9));
    }
    if (!dirty.isNull())
        Q_EMIT update(dirty);
    flushDocumentChange();
}

void MarkdownDocumentLayout::flushDocumentChange() const
{
    // QTextLayout::setFormats notes each block it is given in the document
    // as changed, and the document adds those notes to the range it reports
    // for its next edit. Laying out a block outside an edit would thus make
    // the next keystroke report every block laid out since. Handing the
    // notes back at once (marking an empty range dirty) empties them; the
    // layout ignores the call it gets for that.
    if (!m_needsFlush || m_inDocumentChanged)
        return;
    m_needsFlush = false;
    const QScopedValueRollback<bool> flushing(m_flushing, true);
    document()->markContentsDirty(0, 0);
}

void MarkdownDocumentLayout::invalidateAll()
{
    for (Block &block : m_blocks)
        block.laidOut = false;
    m_firstUnlaid = 0;
    m_pendingInvalidations.clear();
    Q_EMIT update();
    scheduleSlice();
}

// Laying out.

MarkdownDocumentLayout::HeightEstimate MarkdownDocumentLayout::heightEstimate() const
{
    const QFontMetricsF metrics(document()->defaultFont());
    return { metrics.height() + 3.5, metrics.averageCharWidth(),
        std::max<qreal>(m_width - 2 * kLineFragmentPadding, 100) };
}

qreal MarkdownDocumentLayout::HeightEstimate::of(const QTextBlock &block) const
{
    const qreal lines = std::max<qreal>(1, std::ceil(block.length() * charWidth / available));
    return lines * lineHeight + 7;
}

void MarkdownDocumentLayout::setHeight(int index, qreal height)
{
    Block &data = m_blocks[std::size_t(index)];
    if (data.height == height)
        return;
    m_contentHeight += height - data.height;
    data.height = height;
    m_placedCount = std::min(m_placedCount, index + 1);
}

qreal MarkdownDocumentLayout::topOf(int index) const
{
    if (index >= m_placedCount) {
        const int from = m_placedCount;
        qreal y = from == 0 ? kVerticalInset
                            : m_blocks[std::size_t(from - 1)].top + m_blocks[std::size_t(from - 1)].height;
        QTextBlock block = document()->findBlockByNumber(from);
        for (int i = from; i <= index; ++i, block = block.next()) {
            Block &data = m_blocks[std::size_t(i)];
            data.top = y;
            // A laid-out block's lines stand where the block does, for
            // drawing and for whoever asks the QTextLayout where they are.
            if (data.laidOut && block.isValid() && block.layout()->position().y() != y)
                block.layout()->setPosition(QPointF(0, y));
            y += data.height;
        }
        m_work.blocksPlaced += index + 1 - from;
        m_placedCount = index + 1;
    }
    return m_blocks[std::size_t(index)].top;
}

void MarkdownDocumentLayout::detachSource()
{
    m_source = nullptr;
    m_sliceTimer.stop();
}

void MarkdownDocumentLayout::layoutBlock(const QTextBlock &block, int index, Shapes shapes)
{
    ++m_work.blocksLaidOut;
    m_needsFlush = true;
    // Not laid out until it is: a restyle its input sets off passes it by.
    m_blocks[std::size_t(index)].laidOut = false;
    BlockLayoutInput input;
    {
        const QScopedValueRollback<int> depth(m_blockLayoutDepth, m_blockLayoutDepth + 1);
        if (m_source)
            input = m_source->layoutInput(block);
    }
    Block &data = m_blocks[std::size_t(index)];
    const qreal estimate = data.height;
    const qreal hiddenWidth = data.dressing ? data.dressing->hiddenWidth : -1;
    QTextLayout *layout = block.layout();
    QTextOption option = layout->textOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(shapes == Shapes::Keep);

    if (input.presentation || input.fragment || !input.concealed.empty()) {
        data.dressing = std::make_unique<Dressing>(
            Dressing { std::move(input.concealed), std::move(input.fragment), std::move(input.presentation) });
    } else {
        data.dressing.reset();
    }
    const std::shared_ptr<LayoutFragment> &fragment = data.fragment();
    const std::optional<BlockPresentation> &presentation = data.presentation();

    const qreal padding = kLineFragmentPadding;
    const qreal available = std::max<qreal>(1, m_width - 2 * padding);
    if (presentation) {
        // The source stays laid out, all hidden, so the cursor can still
        // move through the line; the block view is drawn in its place. (Laid
        // out once for its text: the source of an image of a few hundred
        // kilobytes, a data address, took 60-100 ms each time its block view
        // was made again. Hidden, it takes no width: on one line, it stays
        // there at any width.)
        const QList<QTextLayout::FormatRange> hidden { { 0, std::max(0, block.length() - 1),
            concealedFormat(document()->defaultFont()) } };
        data.dressing->concealed = { { 0, std::max(0, block.length() - 1) } };
        const bool laidOutHidden = hiddenWidth >= 0
            && (layout->lineCount() == 1
                || (layout->lineCount() > 1 && qFuzzyCompare(hiddenWidth, available)));
        if (!laidOutHidden || layout->formats() != hidden) {
            layout->setFormats(hidden);
            layout->beginLayout();
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLineWidth(available);
                line.setPosition(QPointF(padding, 0));
            }
            layout->endLayout();
        }
        data.dressing->hiddenWidth = available;
        setHeight(index, presentation->height + presentation->spacingBelow);
        if (index < m_anchor && !m_drawing) {
            m_shownMoved += data.height - estimate;
            m_shownMovedAgain = true;
        }
        data.laidOut = true;
        layout->setPosition(QPointF(0, index < m_placedCount ? data.top : 0));
        return;
    }

    layout->setFormats(input.formats);
    const ParagraphStyle &g = input.geometry;
    qreal right = g.tailIndent > 0 ? padding + std::min<qreal>(g.tailIndent, available)
                                   : padding + available + g.tailIndent;
    if (fragment) {
        if (const std::optional<qreal> limit = fragment->textRightLimit(padding + g.firstLineHeadIndent))
            right = std::min(right, *limit);
    }
    qreal y = block.blockNumber() == 0 ? 0 : g.spacingBefore;
    std::optional<QRectF> firstLine;
    std::optional<QRectF> lastLine;
    layout->beginLayout();
    bool isFirst = true;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        const qreal left = padding + (isFirst ? g.firstLineHeadIndent : g.headIndent);
        line.setLineWidth(std::max<qreal>(1, right - left));
        line.setPosition(QPointF(left, y));
        const qreal height = line.height();
        const QRectF bounds(left, y, line.naturalTextWidth(), height);
        if (isFirst)
            firstLine = bounds;
        lastLine = bounds;
        y += height + g.lineSpacing;
        isFirst = false;
    }
    layout->endLayout();
    setHeight(index, y + g.spacingAfter);
    if (index < m_anchor && !m_drawing) {
        m_shownMoved += data.height - estimate;
        m_shownMovedAgain = true;
    }

    if (fragment) {
        fragment->setLineGeometry(firstLine, lastLine, data.height);
        data.dressing->paintBounds = fragment->renderingSurfaceBounds(QRectF(0, 0, m_width, data.height));
    }
    data.laidOut = true;
    // Placed blocks are moved into place here, the others when they are placed.
    layout->setPosition(QPointF(0, index < m_placedCount ? data.top : 0));
}

void MarkdownDocumentLayout::layoutThrough(int index) const
{
    auto *self = const_cast<MarkdownDocumentLayout *>(this);
    index = std::min(index, int(m_blocks.size()) - 1);
    if (index < m_firstUnlaid)
        return;
    const int start = m_firstUnlaid;
    const qreal oldBottom = contentBottom();
    QTextBlock block = document()->findBlockByNumber(start);
    for (int i = start; i <= index && block.isValid(); ++i, block = block.next()) {
        if (!m_blocks[std::size_t(i)].laidOut)
            self->layoutBlock(block, i);
    }
    m_firstUnlaid = index + 1;
    finishLayout(oldBottom);
}

void MarkdownDocumentLayout::ensureBlockLaidOut(const QTextBlock &block, int index) const
{
    if (!m_blocks[std::size_t(index)].laidOut)
        const_cast<MarkdownDocumentLayout *>(this)->layoutBlock(block, index);
}

void MarkdownDocumentLayout::layoutBetween(qreal top, qreal bottom) const
{
    // Laying a block out moves only the blocks below it, so one pass down
    // finds each block that ends up between top and bottom.
    const int count = int(m_blocks.size());
    int index = indexAtY(top);
    if (index < 0)
        return;
    QTextBlock block = document()->findBlockByNumber(index);
    for (; index < count && block.isValid() && topOf(index) <= bottom; ++index, block = block.next())
        ensureBlockLaidOut(block, index);
}

void MarkdownDocumentLayout::layoutAround(int index) const
{
    // The view scrolls as little as it can: down to a block below it, the
    // block ends up at its bottom with a screenful above it; up to a block
    // above it, at its top with a screenful below it.
    if (m_shownHeight <= 0)
        return;
    const int count = int(m_blocks.size());
    const qreal reach = m_shownHeight + kDecorationReach;
    const qreal top = topOf(index);
    const QTextBlock target = document()->findBlockByNumber(index);
    qreal covered = 0;
    if (top >= m_shownTop + m_shownHeight) {
        // The blocks above are laid out in text order, as many as their
        // heights as they stand say fill the screen (again if they fill
        // less once laid out): a restyle the first of them sets off then
        // reaches the others too, where one block at a time upwards would
        // set off one for each.
        int from = index;
        while (from > 0 && covered < reach) {
            int lowest = from;
            for (qreal guess = covered; lowest > 0 && guess < reach;)
                guess += m_blocks[std::size_t(--lowest)].height;
            QTextBlock block = document()->findBlockByNumber(lowest);
            for (int i = lowest; i < from && block.isValid(); ++i, block = block.next()) {
                ensureBlockLaidOut(block, i);
                covered += m_blocks[std::size_t(i)].height;
            }
            from = lowest;
        }
    } else if (top + m_blocks[std::size_t(index)].height <= m_shownTop) {
        QTextBlock block = target.next();
        for (int i = index + 1; i < count && block.isValid() && covered < reach; ++i, block = block.next()) {
            ensureBlockLaidOut(block, i);
            covered += m_blocks[std::size_t(i)].height;
        }
    }
}

void MarkdownDocumentLayout::reportChanges(bool sizeChanged) const
{
    auto *self = const_cast<MarkdownDocumentLayout *>(this);
    int dy = 0;
    if (m_blockLayoutDepth == 0 && !m_drawing && std::exchange(m_shownMovedAgain, false)) {
        // Whole pixels, the rest when there is more. A view kept at the end
        // goes down all the way and up not too far: its scroll bar stops
        // at the end, and the rest does not count.
        const bool keepsEnd = m_anchor >= int(m_blocks.size());
        dy = int(keepsEnd && m_shownMoved > 0 ? std::ceil(m_shownMoved) : std::trunc(m_shownMoved));
        m_shownMoved = keepsEnd ? 0 : m_shownMoved - dy;
    }
    // The view's scroll range must hold where it scrolls to, and a range
    // that shrinks below where the view stands moves it by itself: the
    // text shown moves up before the document gets shorter, down after it
    // gets longer.
    if (dy < 0)
        Q_EMIT self->shownTextMoved(dy);
    if (sizeChanged)
        Q_EMIT self->documentSizeChanged(documentSize());
    if (dy > 0)
        Q_EMIT self->shownTextMoved(dy);
}

void MarkdownDocumentLayout::finishLayout(qreal oldBottom) const
{
    auto *self = const_cast<MarkdownDocumentLayout *>(this);
    while (m_firstUnlaid < int(m_blocks.size()) && m_blocks[std::size_t(m_firstUnlaid)].laidOut)
        ++m_firstUnlaid;
    reportChanges(!qFuzzyCompare(oldBottom + 1, contentBottom() + 1));
    self->scheduleSlice();
    flushDocumentChange();
}

void MarkdownDocumentLayout::ensureLaidOut()
{
    layoutThrough(int(m_blocks.size()) - 1);
}

void MarkdownDocumentLayout::showArea(qreal top, qreal height)
{
    m_shownTop = top;
    m_shownHeight = height;
    if (m_blocks.empty())
        return;
    // Moving what is shown scrolls the view, which shows its new area
    // here again: that is taken in the next turn of the loop.
    if (m_showing) {
        m_showAgain = true;
        return;
    }
    const QScopedValueRollback<bool> showing(m_showing, true);
    const int count = int(m_blocks.size());
    do {
        m_showAgain = false;
        const qreal oldBottom = contentBottom();
        const qreal bottom = m_shownTop + m_shownHeight;
        const int first = indexAtY(m_shownTop);
        // A view at the end of the text stays at its end (the scroll bar
        // dragged down): every block counts as above what it keeps.
        const bool atEnd = bottom >= documentSize().height() - 0.5;
        m_anchor = atEnd ? count : first;
        for (int i = first; !atEnd && i < count && topOf(i) < bottom; ++i) {
            if (m_blocks[std::size_t(i)].laidOut) {
                m_anchor = i;
                break;
            }
        }
        const qint64 laidOut = m_work.blocksLaidOut;
        layoutBetween(m_shownTop, bottom + kDecorationReach);
        if (m_work.blocksLaidOut != laidOut)
            Q_EMIT update();
        finishLayout(oldBottom);
    } while (m_showAgain);
}

void MarkdownDocumentLayout::layoutSlice()
{
    if (!m_source)
        return;
    if (!laysOutAhead())
        return;
    QElapsedTimer timer;
    timer.start();
    const int start = m_firstUnlaid;
    const qreal oldBottom = contentBottom();
    QTextBlock block = document()->findBlockByNumber(start);
    int i = start;
    for (; i < int(m_blocks.size()) && block.isValid(); ++i, block = block.next()) {
        if (m_blocks[std::size_t(i)].laidOut)
            continue;
        layoutBlock(block, i, Shapes::Drop);
        if (timer.nsecsElapsed() > kSliceNanoseconds) {
            ++i;
            break;
        }
    }
    m_firstUnlaid = i;
    const qreal top = topOf(start);
    Q_EMIT update(QRectF(0, top - kDecorationReach, m_width + kDecorationReach, 1e9));
    finishLayout(oldBottom);
}

bool MarkdownDocumentLayout::laysOutAhead() const
{
    return !m_idleLayoutHeld && m_firstUnlaid < int(m_blocks.size())
        && document()->characterCount() < kLayOutAheadLength;
}

void MarkdownDocumentLayout::scheduleSlice()
{
    if (laysOutAhead() && !m_sliceTimer.isActive())
        m_sliceTimer.start();
}

void MarkdownDocumentLayout::holdIdleLayout(bool held)
{
    m_idleLayoutHeld = held;
    if (held)
        m_sliceTimer.stop();
    else
        scheduleSlice();
}

void MarkdownDocumentLayout::reserveBlocks(int count)
{
    m_blocks.reserve(std::size_t(std::max(count, 0)));
}

// Geometry queries.

int MarkdownDocumentLayout::indexAtY(qreal y) const
{
    if (m_blocks.empty())
        return -1;
    // Tops are worked out down to the first block below y, and not much
    // further: in steps that grow, as a step costs a search for its first
    // block.
    const int count = int(m_blocks.size());
    for (int step = 16; m_placedCount < count
         && (m_placedCount == 0 || m_blocks[std::size_t(m_placedCount - 1)].top <= y);
         step = std::min(step * 2, 4096))
        topOf(std::min(count - 1, m_placedCount + step - 1));
    const auto placedEnd = m_blocks.begin() + m_placedCount;
    const auto it = std::upper_bound(
        m_blocks.begin(), placedEnd, y, [](qreal value, const Block &block) { return value < block.top; });
    if (it == m_blocks.begin())
        return 0;
    return int(it - m_blocks.begin()) - 1;
}

qreal MarkdownDocumentLayout::contentBottom() const
{
    return kVerticalInset + m_contentHeight;
}

QSizeF MarkdownDocumentLayout::documentSize() const
{
    return { m_width, contentBottom() + kVerticalInset };
}

QRectF MarkdownDocumentLayout::frameBoundingRect(QTextFrame *frame) const
{
    if (frame != document()->rootFrame())
        return {};
    return { QPointF(0, 0), documentSize() };
}

QRectF MarkdownDocumentLayout::boxOf(int index) const
{
    return { 0, topOf(index), m_width, m_blocks[std::size_t(index)].height };
}

QRectF MarkdownDocumentLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (!block.isValid() || block.document() != document() || m_blocks.empty())
        return {};
    const int index = block.blockNumber();
    if (index >= int(m_blocks.size()))
        return {};
    if (!m_blocks[std::size_t(index)].laidOut) {
        // A block far from what is shown (the caret jumped there) is laid
        // out with the lines the view will show around it, and no others.
        const qreal oldBottom = contentBottom();
        ensureBlockLaidOut(block, index);
        layoutAround(index);
        finishLayout(oldBottom);
    }
    return boxOf(index);
}

QRectF MarkdownDocumentLayout::blockBox(const QTextBlock &block) const
{
    return blockBoundingRect(block);
}

QRectF MarkdownDocumentLayout::presentationRect(const QTextBlock &block) const
{
    const QRectF box = blockBoundingRect(block);
    const std::optional<BlockPresentation> &shown = presentation(block);
    if (box.isNull() || !shown)
        return {};
    return { box.left() + kLineFragmentPadding, box.top(),
        std::max<qreal>(0, box.width() - 2 * kLineFragmentPadding), shown->height };
}

QTextBlock MarkdownDocumentLayout::blockAt(QPointF point) const
{
    if (m_blocks.empty())
        return {};
    const qreal oldBottom = contentBottom();
    layoutBetween(point.y(), point.y());
    finishLayout(oldBottom);
    const int index = indexAtY(point.y());
    return index < 0 ? QTextBlock() : document()->findBlockByNumber(index);
}

std::shared_ptr<LayoutFragment> MarkdownDocumentLayout::fragment(const QTextBlock &block) const
{
    if (!block.isValid() || block.blockNumber() >= int(m_blocks.size()))
        return nullptr;
    if (!m_blocks[std::size_t(block.blockNumber())].laidOut) {
        const qreal oldBottom = contentBottom();
        ensureBlockLaidOut(block, block.blockNumber());
        finishLayout(oldBottom);
    }
    return m_blocks[std::size_t(block.blockNumber())].fragment();
}

const std::optional<BlockPresentation> &MarkdownDocumentLayout::presentation(const QTextBlock &block) const
{
    static const std::optional<BlockPresentation> none;
    if (!block.isValid() || block.blockNumber() >= int(m_blocks.size()))
        return none;
    if (!m_blocks[std::size_t(block.blockNumber())].laidOut) {
        const qreal oldBottom = contentBottom();
        ensureBlockLaidOut(block, block.blockNumber());
        finishLayout(oldBottom);
    }
    return m_blocks[std::size_t(block.blockNumber())].presentation();
}

bool MarkdownDocumentLayout::isLaidOut(const QTextBlock &block) const
{
    return block.isValid() && block.blockNumber() < int(m_blocks.size())
        && m_blocks[std::size_t(block.blockNumber())].laidOut;
}

int MarkdownDocumentLayout::laidOutCount() const
{
    return m_firstUnlaid;
}

int MarkdownDocumentLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    const QTextBlock block = blockAt(point);
    if (!block.isValid())
        return -1;
    const int index = block.blockNumber();
    const Block &data = m_blocks[std::size_t(index)];
    if (data.presentation()) {
        if (accuracy == Qt::ExactHit && !boxOf(index).contains(point))
            return -1;
        return block.position();
    }
    const QTextLayout *layout = block.layout();
    const QPointF local = point - QPointF(0, topOf(index));
    if (layout->lineCount() == 0)
        return accuracy == Qt::ExactHit ? -1 : block.position();
    QTextLine line = layout->lineAt(layout->lineCount() - 1);
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine candidate = layout->lineAt(i);
        const qreal next = i + 1 < layout->lineCount() ? layout->lineAt(i + 1).y() : data.height;
        if (local.y() < next) {
            line = candidate;
            break;
        }
    }
    if (accuracy == Qt::ExactHit) {
        const QRectF text(line.x(), line.y(), line.naturalTextWidth(), line.height());
        if (!text.contains(local))
            return -1;
    }
    return block.position() + line.xToCursor(local.x());
}

// Drawing.

void MarkdownDocumentLayout::draw(QPainter *painter, const PaintContext &context)
{
    if (m_blocks.empty())
        return;
    const QRectF clip
        = context.clip.isValid() ? context.clip : QRectF(0, 0, m_width + 1, documentSize().height());
    {
        // What the view shows is laid out before it paints (showArea); this
        // is for what it did not ask for (a first paint, an image of it).
        const QScopedValueRollback<bool> drawing(m_drawing, true);
        const qreal oldBottom = contentBottom();
        layoutBetween(clip.top(), clip.bottom() + kDecorationReach);
        finishLayout(oldBottom);
    }
    const FragmentPaintContext colors = m_source ? m_source->paintContext() : FragmentPaintContext {};
    struct Shown
    {
        QTextBlock block;
        const Block *data;
        qreal top;
    };
    std::vector<Shown> visible;
    int index = indexAtY(clip.top() - kDecorationReach);
    QTextBlock block = document()->findBlockByNumber(index);
    for (; block.isValid() && index < int(m_blocks.size()); ++index, block = block.next()) {
        const Block &data = m_blocks[std::size_t(index)];
        const qreal top = topOf(index);
        if (top > clip.bottom() + kDecorationReach)
            break;
        if (data.laidOut && data.paintBounds(m_width).translated(0, top).intersects(clip))
            visible.push_back({ block, &data, top });
    }
    // Grounds first (code boxes, task cards), so that no line's ground
    // covers what a line above it drew.
    for (const Shown &shown : visible) {
        if (shown.data->fragment() && !shown.data->presentation())
            shown.data->fragment()->drawBeforeText(painter, QPointF(0, shown.top), colors);
    }
    for (const Shown &shown : visible)
        drawBlock(painter, shown.block, *shown.data, shown.top, context, colors);
}

void MarkdownDocumentLayout::drawBlock(QPainter *painter, const QTextBlock &block, const Block &data, qreal top,
    const PaintContext &context, const FragmentPaintContext &colors) const
{
    const int start = block.position();
    const int length = block.length();
    if (const std::optional<BlockPresentation> &presentation = data.presentation()) {
        if (presentation->isCollapsed())
            return;
        const QRectF rect(kLineFragmentPadding, top,
            std::max<qreal>(0, m_width - 2 * kLineFragmentPadding), presentation->height);
        presentation->paint(painter, rect, colors.appearance);
        // A selection over the whole line tints its block.
        for (const Selection &selection : context.selections) {
            if (selection.cursor.selectionStart() <= start
                && selection.cursor.selectionEnd() >= start + length - 1 && selection.cursor.hasSelection()) {
                QColor tint = selection.format.background().color();
                tint.setAlphaF(tint.alphaF() * 0.35);
                painter->fillRect(rect, tint);
                break;
            }
        }
        return;
    }

    const QPointF origin(0, top);
    QList<QTextLayout::FormatRange> selections;
    for (const Selection &selection : context.selections) {
        const int from = std::max(selection.cursor.selectionStart(), start) - start;
        const int to = std::min(selection.cursor.selectionEnd(), start + length) - start;
        if (to > from)
            appendVisible(selections, from, to, selection.format, data.concealed());
        else if (selection.format.boolProperty(QTextFormat::FullWidthSelection)
            && selection.cursor.position() >= start && selection.cursor.position() < start + length)
            selections.append({ selection.cursor.position() - start, 0, selection.format });
    }
    painter->setPen(context.palette.color(QPalette::Text));
    block.layout()->draw(painter, QPointF(), selections, context.clip);

    if (const std::shared_ptr<LayoutFragment> &fragment = data.fragment())
        fragment->drawAfterText(painter, origin, colors);
    if (context.cursorPosition >= start && context.cursorPosition < start + length) {
        painter->setPen(context.palette.color(QPalette::Text));
        bool ok = false;
        const int width = property("cursorWidth").toInt(&ok);
        block.layout()->drawCursor(painter, QPointF(), context.cursorPosition - start, ok ? width : 1);
    }
}

} // namespace kelvo
