#pragma once

#include "MarkdownEditor/core/TextAttributes.h"
#include "MarkdownEditor/core/TextRange.h"
#include "MarkdownEditor/view/BlockPresentation.h"
#include "MarkdownEditor/view/LayoutFragment.h"

#include <QAbstractTextDocumentLayout>
#include <QTextLayout>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

namespace kelvo {

// Everything the layout needs to lay out and draw one block (line) of the
// document, asked each time the block is laid out.
struct BlockLayoutInput
{
    // Character formats over the block's text, block-relative.
    QList<QTextLayout::FormatRange> formats;
    // Hidden markup, block-relative: it has no width and is never drawn,
    // not even when selected.
    std::vector<TextRange> concealed;
    // Spacing and indents (a positive tail indent is measured from the
    // leading edge, where the line then wraps).
    ParagraphStyle geometry;
    std::shared_ptr<LayoutFragment> fragment; // null: no decoration
    std::optional<BlockPresentation> presentation; // set: shown as a block
};

// The format of hidden markup: characters of no width, never drawn, set in
// base so that they lend their line no odd height.
QTextCharFormat concealedFormat(const QFont &base);

// Where the layout gets its input and its colours from (the editor).
class BlockLayoutSource
{
public:
    virtual ~BlockLayoutSource();
    virtual BlockLayoutInput layoutInput(const QTextBlock &block) = 0;
    // The appearance and accent to draw with now.
    virtual FragmentPaintContext paintContext() const = 0;
};

// The editor's document layout. The QTextDocument holds exactly the Markdown
// source; this layout shows it styled: each block (one line of the source) is
// laid out in its own QTextLayout with the formats of the editor's attribute
// store (never stored in the document, so styling is never part of undo),
// its hidden markup at zero width, indented and spaced as its kind asks,
// decorated by its fragment, or replaced by a block view.
//
// Layout is lazy: the blocks that painting, hit testing or the cursor needs
// are laid out, wherever they stand, and the rest in text order in short
// slices while the event loop is idle; blocks not laid out yet count with a
// height estimated from their length, so that a jump far into a long text
// lays out what it shows and not every line above it. Edits and restyles
// lay out again only the blocks they touch. Where a block stands (its top)
// is worked out only as far down as it is asked for: a change of height
// above leaves the tops below to be worked out again when they are next
// needed, so that no edit or slice walks the rest of a long document.
//
// The text view tells the layout what it shows (showArea). When a block
// above that is laid out and its real height replaces its estimate, the
// layout reports how far the text shown moved (shownTextMoved), and the view
// scrolls as far, so that what the user looks at stays where it is.
//
// Coordinates are the document's: the text container starts at x = 0 below
// a top inset; text starts kLineFragmentPadding inside the container.
// The source must outlive the layout. Main thread only.
class MarkdownDocumentLayout final : public QAbstractTextDocumentLayout
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownDocumentLayout)

public:
    static constexpr qreal kVerticalInset = 18;

    MarkdownDocumentLayout(QTextDocument *document, BlockLayoutSource *source);
    ~MarkdownDocumentLayout() override;

    // The source goes: from now on lines are laid out plain, without asking
    // it, and nothing is laid out ahead. (Taking the layout out of its
    // document instead would have the document lay out all of its text
    // again, with a layout of its own, for nothing.)
    void detachSource();

    // QAbstractTextDocumentLayout
    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;

    // The width of the text container (the document's page width).
    qreal containerWidth() const { return m_width; }

    // The blocks overlapping range (of the document's text) are laid out again.
    // While the document is in the middle of a change, this waits for the
    // change to reach the layout.
    void invalidate(TextRange range);
    // Every block is laid out again (colours or fonts changed).
    void invalidateAll();
    // Lays out the whole document now.
    void ensureLaidOut();
    // While held, no block is laid out ahead in idle slices (only as far as
    // painting, hit testing or the cursor needs); released, the slices go on.
    void holdIdleLayout(bool held);
    // Room for this many blocks, for a text that comes in in parts: its
    // blocks are never moved to a larger place on the way (moving a million
    // of them took the window a turn of its own).
    void reserveBlocks(int count);
    // Texts of at least this many characters are laid out only where they
    // are shown, never ahead: for 20 MB, laying out every line would take
    // more than a minute of idle time and a gigabyte, and buy no more than
    // an exact scroll bar (estimated heights serve it well enough).
    static constexpr int kLayOutAheadLength = 1024 * 1024;
    // Whether idle slices will lay out more blocks ahead.
    bool laysOutAhead() const;
    // The view shows the document from y = top, height pixels down: the
    // blocks there are laid out now, and the first of them that was laid
    // out already is kept in place from here on (see shownTextMoved).
    void showArea(qreal top, qreal height);

    // The block at a point, its fragment and its presentation.
    QTextBlock blockAt(QPointF point) const;
    std::shared_ptr<LayoutFragment> fragment(const QTextBlock &block) const;
    const std::optional<BlockPresentation> &presentation(const QTextBlock &block) const;
    // The box of a block (its spacing included) and, for a presentation,
    // the rectangle its view is drawn in.
    QRectF blockBox(const QTextBlock &block) const;
    QRectF presentationRect(const QTextBlock &block) const;
    // Whether a block has been laid out (and not invalidated since).
    bool isLaidOut(const QTextBlock &block) const;
    int laidOutCount() const;

    // How much work the layout has done since it was made, in blocks: laid
    // out, and given their place (a top worked out). For tests and
    // benchmarks that check that it stays in proportion to what changed and
    // what is shown.
    struct Work
    {
        qint64 blocksLaidOut = 0;
        qint64 blocksPlaced = 0;
    };
    const Work &work() const { return m_work; }

Q_SIGNALS:
    // Blocks above the text the view shows were laid out and changed height
    // by dy pixels in all: scrolled by dy, the view shows the same text.
    // Comes after the documentSizeChanged that makes room for it.
    void shownTextMoved(int dy);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // What a line has beyond its text: hidden markup, a decoration, a view
    // in its place. Most lines of a long text have none of it, and their
    // blocks stay small without it.
    struct Dressing
    {
        std::vector<TextRange> concealed;
        std::shared_ptr<LayoutFragment> fragment;
        std::optional<BlockPresentation> presentation;
        std::optional<QRectF> paintBounds; // where a fragment paints beyond the line's box
        // Of a block shown as a block view: the width its source was laid
        // out hidden at, or -1 (an edit of the block drops its dressing).
        qreal hiddenWidth = -1;
    };
    // One per line of the document: a long text has a million of them, so
    // a plain line keeps no more than its place.
    struct Block
    {
        qreal top = 0; // known for blocks before m_placedCount
        qreal height = 0;
        bool laidOut = false;
        std::unique_ptr<Dressing> dressing; // null: a plain line

        // Where the block paints, relative to the box's top-left corner.
        QRectF paintBounds(qreal width) const;

        const std::vector<TextRange> &concealed() const;
        const std::shared_ptr<LayoutFragment> &fragment() const;
        const std::optional<BlockPresentation> &presentation() const;
    };

    // The height a block is given until it is laid out, from its length.
    struct HeightEstimate
    {
        qreal lineHeight = 0;
        qreal charWidth = 0;
        qreal available = 0;
        qreal of(const QTextBlock &block) const;
    };

    void syncBlocks(int from, int charsRemoved, int charsAdded);
    // How a block keeps what it was laid out from. Blocks laid out because
    // they are needed (shown, hit, edited) keep their shaped glyphs, so
    // that repainting them does not shape them again; blocks laid out ahead
    // in idle slices drop them, as most of them are never shown and the
    // glyphs of a long text take many times its size.
    enum class Shapes { Keep, Drop };
    void layoutBlock(const QTextBlock &block, int index, Shapes shapes = Shapes::Keep);
    HeightEstimate heightEstimate() const;
    // Lays out every block up to and including index, in order.
    void layoutThrough(int index) const;
    // Lays out each block that stands between top and bottom.
    void layoutBetween(qreal top, qreal bottom) const;
    // Lays out the blocks above or below index that the view shows when it
    // scrolls there from where it stands now.
    void layoutAround(int index) const;
    void ensureBlockLaidOut(const QTextBlock &block, int index) const;
    // Reports a change of the document's size, if any, and in whole pixels
    // how far the text shown moved (not while a block is being laid out: its
    // input may set off a restyle that lays out others first).
    void reportChanges(bool sizeChanged) const;
    // After laying out: the size, the text shown moved, the next slice.
    void finishLayout(qreal oldBottom) const;
    void layoutSlice();
    void scheduleSlice();
    // Gives a block a new height; the tops below it are worked out again
    // when next asked for.
    void setHeight(int index, qreal height);
    // The top of a block, worked out (with those above it) if it is not known.
    qreal topOf(int index) const;
    int indexAtY(qreal y) const;
    qreal contentBottom() const;
    void drawBlock(QPainter *painter, const QTextBlock &block, const Block &data, qreal top,
        const PaintContext &context, const FragmentPaintContext &colors) const;
    QRectF boxOf(int index) const;
    void relayoutPending();
    void flushDocumentChange() const;

    BlockLayoutSource *m_source;
    // Mutable: laying out on demand is a cache filled by const queries.
    mutable std::vector<Block> m_blocks;
    mutable int m_firstUnlaid = 0; // every block before it is laid out
    // What the view shows, and the block it keeps in place: blocks above it
    // that change height when laid out add to m_shownMoved, which is
    // reported in whole pixels.
    qreal m_shownTop = 0;
    qreal m_shownHeight = 0;
    mutable int m_anchor = 0;
    mutable qreal m_shownMoved = 0;
    mutable bool m_shownMovedAgain = false; // m_shownMoved grew since reported
    mutable bool m_drawing = false; // nothing moves while a paint is on
    mutable int m_blockLayoutDepth = 0;
    bool m_showing = false;
    bool m_showAgain = false;
    mutable int m_placedCount = 0; // every block before it has its top
    qreal m_contentHeight = 0; // the sum of the blocks' heights
    mutable Work m_work;
    qreal m_width = 0;
    bool m_inChange = false; // between contentsChange and documentChanged
    bool m_inDocumentChanged = false;
    mutable bool m_needsFlush = false;
    mutable bool m_flushing = false;
    std::vector<TextRange> m_pendingInvalidations;
    QTimer m_sliceTimer;
    bool m_idleLayoutHeld = false;
};

} // namespace kelvo
