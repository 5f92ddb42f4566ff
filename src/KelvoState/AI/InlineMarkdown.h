#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace kelvo {

// Model text shown with its inline Markdown styling and nothing more: strong
// (** or __), emphasis (* or _), code spans, strikethrough (~~), links
// ([text](url) and <url>) and backslash escapes. Block syntax is not read:
// a heading marker, a list marker or a quote stays literal text, and every
// line break and run of spaces stays as written. HTML in the text is text.
// A link keeps its URL only for http and https; any other link shows its
// text unlinked. Delimiters without a partner stay literal.
namespace InlineMarkdown {

struct Run
{
    QString text;
    bool strong = false;
    bool emphasis = false;
    bool code = false;
    bool strikethrough = false;
    std::optional<QUrl> link;

    friend bool operator==(const Run &, const Run &) = default;
};

// The runs of `text` in order; neighbouring runs of one style are joined.
QList<Run> parse(const QString &text);

// Rich text for a QLabel: every run's text escaped (so nothing in it is ever
// read as markup), spaces and line breaks kept, the styles as Qt's rich
// text tags.
QString toHtml(const QList<Run> &runs);

// Whether a link may be opened: http and https with a host only.
bool isOpenableLink(const QUrl &url);

} // namespace InlineMarkdown

} // namespace kelvo
