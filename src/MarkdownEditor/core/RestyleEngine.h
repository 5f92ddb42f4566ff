#pragma once

#include "MarkdownEditor/core/LineMap.h"
#include "MarkdownEditor/core/LineMapBuilder.h"
#include "MarkdownEditor/core/StyleRun.h"

#include <QtCore/QTimer>
#include <memory>
#include <climits>
#include <optional>
#include <span>
#include <vector>

namespace kelvo {

class EditorTextModel;
class MarkdownSyntaxTree;

// Keeps the attribute store in step with the Markdown text. It owns the
// editor's one current parse: the line map and the style runs, made on
// demand and kept until the text changes, so that everything between two
// edits shares one parse. After an edit it restyles what the parse of the
// new text may read otherwise than the parse before it: the units parsed
// again (whole: top-level blocks, or items of a top-level list), the blocks
// whose links a link reference definition changed, and what a change of the
// revealed markup touches;
// the whole text only where the parse cannot say. In raw Markdown mode it
// leaves out every run of the rendered presentation.
//
// A whole restyle of a long text styles only its start at once and leaves
// the rest pending: the parts still pending are styled when someone needs
// them (ensureStyled: the layout for the lines it lays out, the model for
// the selection), so that opening a long file costs what its first screen
// costs, and the styling of the rest follows the idle layout. Styling a
// range is independent of the styling around it, so the parts can be
// styled in any order; edits move the pending parts with the text. Where
// styling stops, it stops at the end of a line that no hidden run crosses:
// a hidden run carries the place it started at when it was styled (which
// an edit before it does not move), so a run styled in two parts, one
// before and one after an edit above it, would read as two runs to the
// caret rules.
//
// Belongs to an EditorTextModel, which outlives it. Main thread only.
class RestyleEngine
{
public:
    explicit RestyleEngine(EditorTextModel &model);
    ~RestyleEngine();

    struct Parse
    {
        std::shared_ptr<const std::vector<StyleRun>> runs;
        std::shared_ptr<const LineMap> lineMap;
    };
    // The current runs and line map of the model's text; parses when the
    // cache is stale or was made for a text of another length.
    Parse lineMapAndRuns();
    // The current line map alone: the runs are not made for it.
    std::shared_ptr<const LineMap> lineMap();
    // The current runs that meet range, in list order. After an edit only
    // these are made, not the runs of the whole text.
    std::vector<StyleRun> runsMeeting(TextRange range);

    // Texts longer than this are restyled whole in parts (see above); their
    // first part is this long.
    static constexpr int kEagerStyleLength = 64 * 1024;
    // A line (a paragraph without a line break in it) longer than this keeps
    // only the styles that cover most of it (a heading's font, a paragraph's
    // spacing), its markup shown as typed: laid out
    // with a format for every mark and link, such a line cost each key 0.6 s
    // at 300 KB (the view lays a changed line out whole; as a plain text
    // field's line, 50 ms).
    static constexpr int kStyledLineLength = 32 * 1024;

    // Restyles the given ranges (clipped to the text), or the whole text; a
    // range longer than kEagerStyleLength is left pending (see above), and
    // whoever shows the text hears that it changed.
    // Ignored while a restyle is being applied.
    void restyle(const std::optional<std::vector<TextRange>> &ranges = std::nullopt);
    // Styles what is still pending of range (clipped to the text), and of
    // the text around it up to kEagerStyleLength, now.
    void ensureStyled(TextRange range);
    // The parts of the text whose styling is still pending, in order.
    const std::vector<TextRange> &pendingRanges() const { return m_pending; }
    // The text changed: range (of the old text) gave way to insertedLength
    // characters. The pending parts move with the text.
    void textReplaced(TextRange range, int insertedLength);
    // After an edit: restyles what changed since the last restyle, and
    // revealChanged: ranges whose hidden markup the reveal controller now
    // shows or hides, as RevealController::refresh() gives them.
    void restyleAfterEdit(const std::vector<TextRange> &revealChanged = {});
    // Restyles what a change of the revealed ranges touches: the given
    // ranges and the whole of every hidden run that meets one (such a run is
    // left out, or added, as a whole).
    void restyleRevealed(const std::vector<TextRange> &revealChanged);
    // Set before every change of the text.
    void markLineMapStale() { m_lineMapIsStale = true; }
    // The whole text was replaced: the next parse does not know where it
    // changed.
    void textReset();
    // The parse of the model's next text, made ahead (on another thread),
    // and the line map made from it there, if any: the next parse takes
    // them instead of parsing and reading the lines, if they are of that
    // text's length. The caller makes sure they are of that very text.
    // `room`: roomForAside() of that parse.
    void adoptParse(
        std::unique_ptr<MarkdownSyntaxTree> tree, std::unique_ptr<LineMap> map = nullptr, QString room = {});
    // Where the parse of a text shows a block that a key in it may have
    // parsed aside (a top-level block quote or paragraph longer than
    // `partBytes`), memory for the copy of the text that parse reads, every
    // page of it touched: for whoever parses a text ahead on another thread
    // to make there (the copy then costs the key what copying costs). The
    // room is kept for the next parse aside.
    static QString roomForAside(const MarkdownSyntaxTree &tree, int partBytes = kPartParsedAtOnce);

    // Whether a parse that would hold the window is made on another thread
    // instead (off unless told; the editor's engine is told): a part of the
    // text longer than kPartParsedAtOnce bytes to parse again after an edit,
    // or the whole of a text longer than that. Meanwhile the line map
    // follows the edits without a parse (LineMapBuilder::follow()), the
    // lines the edits touched keep the styles they had (what was typed
    // looks as the text before it: lookAsBefore()), nothing is styled, and
    // once the parse of the text as it then stands comes, it is taken and
    // what it reads otherwise is restyled, as after any edit. An edit made
    // while it is made makes it again once it is done.
    // (`partBytes` other than kPartParsedAtOnce: for tests.)
    static constexpr int kPartParsedAtOnce = 32 * 1024;
    void setParsesAside(bool aside, int partBytes = kPartParsedAtOnce);
    bool isParsingAside() const { return m_aside != nullptr; }
    // Waits for the parse made aside, if any, and takes it (the text's
    // parse is then its own): for whoever needs every style of the text now.
    void finishParseAside();

    bool isRestyling() const { return m_isRestyling; }
    // Whether units that may use a link reference definition an edit
    // changed are still to be parsed again (MarkdownSyntaxTree::
    // parsePendingUses()): a long text leaves them to a turn of the event
    // loop after the edit is shown, a slice at a time, and styles them as
    // they are shown.
    bool hasPendingUses() const;
    std::shared_ptr<const LineMap> appliedLineMap() const { return m_appliedLineMap; }
    // The ranges the last restyle rewrote (for tests and diagnostics).
    const std::vector<TextRange> &lastRestyledRanges() const { return m_lastRestyled; }

    // From the lines of the styled map to the lines of the new one: the range
    // of the new text whose lines differ, or none when all are alike.
    static std::optional<TextRange> changedRange(std::span<const LineMap::Line> oldLines, int oldLength,
        std::span<const LineMap::Line> newLines, int newLength);

private:
    // Where the text changed since the last parse: the first `head` and the
    // last `tail` units are as they were (a head of -1: not known).
    struct Edit
    {
        int head = INT_MAX;
        int tail = INT_MAX;
        bool isKnown() const { return head >= 0; }
    };
    struct Aside;
    void parseIfNeeded();
    // Starts the parse aside of the text as it stands (see setParsesAside()):
    // `previous` the parse of the text before the edits since (`edit`), or
    // none and the lines from `changedFromLine` (of the map) on read again.
    void parseAside(std::unique_ptr<MarkdownSyntaxTree> previous, int changedFromLine, Edit edit);
    void startAsideParse();
    // While a parse is made aside nothing is restyled until it comes: what
    // is typed into a line looks as the text before it there does (a quote's
    // colour) rather than as body text, unless that is hidden markup.
    void lookAsBefore(TextRange inserted);
    // Takes the parse made aside where it is done (or, `wait`ing, once it
    // is) and of the text as it stands; else starts it again.
    void takeAsideParse(bool wait);
    void noteChange(const LineMapBuilder::Update &update);
    // The parse reached lines [fromLine, toLine) (0-based, of the source map
    // of the current tree): their styling may differ.
    void noteReach(int fromLine, int toLine);
    void noteReach(TextRange range);
    // Each range uncut (below), sorted and joined where they meet.
    std::vector<TextRange> widened(const std::vector<TextRange> &ranges, bool onlyHidden);
    // The whole lines of range, and more until no run (no hidden run, where
    // `onlyHidden`) crosses either of its ends, however many runs reach into
    // each other across them: where a restyle may stop. It holds the whole
    // of every run that meets it.
    TextRange uncut(TextRange range, bool onlyHidden = true);
    void restyleNow(const std::vector<TextRange> &ranges, const std::shared_ptr<const LineMap> &map);
    // Leaves the ranges pending, styled as they are shown, and tells whoever
    // shows the text that they changed.
    void styleWhenShown(const std::vector<TextRange> &ranges);
    // One slice of the pending uses (see hasPendingUses()).
    void parsePendingUses();
    void removePending(TextRange styled);

    EditorTextModel &m_model;
    std::unique_ptr<MarkdownSyntaxTree> m_tree; // the parse of the cached line map
    std::unique_ptr<MarkdownSyntaxTree> m_adopted; // made ahead for the next text
    std::unique_ptr<LineMap> m_adoptedMap; // made from m_adopted
    bool m_isRestyling = false;
    // The map follows edits in place (see parseIfNeeded); its readers hold
    // it only while they read.
    std::shared_ptr<LineMap> m_cachedLineMap;
    std::shared_ptr<const std::vector<StyleRun>> m_cachedRuns;
    bool m_lineMapIsStale = true;
    std::shared_ptr<const LineMap> m_appliedLineMap;
    std::vector<TextRange> m_lastRestyled;
    std::vector<TextRange> m_pending; // sorted, disjoint, not empty
    Edit m_edit;
    // What the parses since the last restyle may read otherwise, in the
    // current text (moved by later edits), or all of it: the next restyle
    // after an edit restyles it.
    std::vector<TextRange> m_reach;
    bool m_reachesAll = false;
    QTimer m_usesTimer; // for parsePendingUses()
    bool m_parsesAside = false;
    int m_asidePartBytes = kPartParsedAtOnce;
    std::unique_ptr<Aside> m_aside; // while a parse is made aside
    // The room the copy of the text a parse made aside reads is made in:
    // that of the parse before, kept for the next, or one made with the
    // parse of the text made ahead (roomForAside()). Made on the window's
    // thread at the key, the copy costs the pages of memory it first
    // touches: 30 ms for 5 MB, 110 ms for 20 MB, against 1 ms in room ready.
    QString m_spareText;
    QString m_adoptedRoom; // made with m_adopted
    QTimer m_asideTimer; // looks for it
};

} // namespace kelvo
