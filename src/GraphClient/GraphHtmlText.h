#pragma once

#include <QString>
#include <QStringView>

namespace kelvo {

// The text a reader sees in an HTML task body, as Microsoft To Do and Outlook
// write them ("<html><head><style>…</style></head><body><p>Buy <b>milk</b></p>
// …"): markup, comments and the contents of head, style, script and title
// are dropped; paragraphs, divisions, list items, table rows, headings and
// <br> end a line; runs of white space inside text become one space (except
// inside <pre>); character references (&amp;, &#233;, &#x2014;, &nbsp; as a
// space) are decoded. Lines lose the spaces at their ends; blank lines at the
// start and end are left out, and several blank lines in a row become one.
//
// Written by hand because the toolkit's HTML reader needs the GUI layer,
// which the sync code and its fuzz target do without. Any input is accepted;
// markup that does not parse is read as far as it goes.
namespace GraphHtmlText {

QString plainText(QStringView html);

} // namespace GraphHtmlText

} // namespace kelvo
