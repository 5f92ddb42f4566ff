#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// The text rules of the search index: how stored text and queries are folded,
// how a query splits into tokens, and how the substring fallback builds its
// patterns and snippets. Pure functions of their arguments; any thread.
namespace kelvo::SearchText {

// The most tokens a query is searched with; later tokens are dropped. The
// substring fallback binds two parameters per token, and SQLite refuses a
// statement with more parameters than its limit (999 in older builds), so a
// pasted page of text must not reach it whole. Dropping tokens can only widen
// the result, never fail the search.
inline constexpr qsizetype maxQueryTokens = 64;

// The text without case and diacritic distinctions: every character is
// decomposed canonically (never by compatibility, so width and ligatures
// stay), combining diacritical marks are dropped and the rest is case-folded.
// Punctuation, blanks and line breaks stay as they are. "Škola" and "škola"
// both fold to "skola".
QString fold(QStringView text);

// fold() with, for every UTF-16 unit of the folded text, the range of the
// source text it came from (the whole code point that produced it).
struct FoldedText
{
    QString text;
    std::vector<qsizetype> sourceStart;
    std::vector<qsizetype> sourceEnd;
};
FoldedText foldMapped(QStringView text);

// The query split at every character that is not a letter, mark or number
// (Unicode categories L, M, N), without empty pieces, at most maxQueryTokens.
// "to-do #work" gives "to", "do", "work"; "škola" stays one token.
QStringList tokens(QStringView query);

// The FTS5 expression: each token as a prefix phrase ("tok"*), joined by
// blanks (AND). Tokens never hold a quote, so nothing needs escaping.
QString matchExpression(const QStringList &tokens);

// The words of folded text: its runs of letters, marks and numbers, the
// characters tokens are made of. A token folded occurs in the text exactly
// when it occurs inside one of its words. Adds each word to `words` unless it
// is there already; the views point into `text`.
void addWords(QStringView text, QSet<QStringView> &words);

// Whether `text` is made of letters, marks and numbers only: at most one word.
bool isWord(QStringView text);

// The expression for a trigram index: every run of three characters of each
// folded token that is at least that long, quoted, joined by AND. It matches
// every text that holds all those tokens as substrings, and may match a few
// more (a token's runs can stand apart), so its hits are to be checked. Empty
// when no token is long enough.
QString trigramExpression(const QStringList &tokens);

// An FTS5 phrase of exactly `text`: quoted, an inner quote doubled.
QString quoted(QStringView text);

// The LIKE pattern of a token for the folded columns (ESCAPE '\'): folded,
// "\", "%" and "_" escaped, between two "%".
QString likePattern(QStringView token);

// The fallback snippet of `content` around the first occurrence of `token`
// (found without regard to case and diacritics): from 30 characters
// (grapheme clusters) before it to 50 after it, line breaks as blanks,
// trimmed of blanks and tabs, with "…" when the content goes on after it.
// Empty when the token does not occur in the content.
QString fallbackSnippet(QStringView content, QStringView token);

// What a reader of a note or a Markdown file sees of `markdown`, as the index
// holds it: the task marker comments ("<!-- kelvo:task:… -->", with the blank
// before them) left out, and the markup characters too: a line's block
// markers (headings' "#", quotes' ">", list bullets and numbers, task boxes
// "[ ]" and "[x]", the fences of code blocks, thematic breaks, the pipes of
// table rows and their separator lines), emphasis ("**", "__", "*", "_",
// "~~"), code spans' backticks, and the brackets of links and images: a link
// reads as its text followed by its destination in parentheses, percent
// escapes read ("see [draft](https://example.com/q%202) now" is "see draft
// (https://example.com/q 2) now"), an image as its description and its path,
// so that both are found. Line breaks stay as they are, so one line of the
// source is one line of the result. A "*" or "_" inside a word (snake_case,
// 2*3) is not emphasis and stays.
QString readableText(QStringView markdown);

} // namespace kelvo::SearchText
