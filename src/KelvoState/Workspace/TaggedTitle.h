#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTextLayout>

namespace kelvo {

// A task title styled for display: its text unchanged, with web addresses and
// tags turned into links. Each link is one format range whose format carries
// the link (anchorHref, a tag link for a tag) and the accent colour; web
// addresses are also underlined, tags are not. A "#" inside a web address
// ("https://example.com/a#anchor") stays part of the address and is no tag.
// Ranges are in the title's UTF-16 positions, ordered, and never overlap.
struct TaggedTitle
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
};

TaggedTitle taggedTitle(const QString &title, const QColor &accent);

} // namespace kelvo
