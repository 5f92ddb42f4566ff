#pragma once

#include <QtCore/QByteArray>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

// The floor of the Markdown benchmarks: cmark-gfm parsing the UTF-8 text with
// the same extensions and options as the editor, and freeing the tree.
namespace kelvo::bench {

inline void bareParse(const QByteArray &bytes)
{
    static const bool registered = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return true;
    }();
    Q_UNUSED(registered);
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_SOURCEPOS);
    for (const char *name : { "table", "strikethrough", "autolink", "tagfilter", "tasklist" })
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, bytes.constData(), std::size_t(bytes.size()));
    cmark_node *document = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    cmark_node_free(document);
}

} // namespace kelvo::bench
