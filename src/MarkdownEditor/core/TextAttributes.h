#pragma once

#include <QtCore/QUrl>
#include <cstdint>

namespace kelvo {

// The fonts the editor styles text with, by role. EditorTheme turns a role
// into a QFont; styling itself never copies fonts around.
enum class EditorFont : std::uint8_t {
    Body,
    Mono,
    Heading1,
    Heading2,
    Heading3,
    Heading4,
    Heading5,
    Heading6,
    Bold,
    Italic,
    Medium, // task titles
    DigitsMedium, // the numbers of ordered lists
    Concealed, // hidden markup: no visible width
};

// The colours the editor styles text with, by role. They are resolved when
// the text is drawn (light or dark appearance, the accent applied at that
// moment), so a theme or accent change is a repaint, never a restyle.
enum class EditorColor : std::uint8_t {
    TextPrimary,
    TextSecondary,
    TextMuted,
    Accent,
    TextAccent,
    TagBackground,
    CodeBackground,
    CodeBorder,
    QuoteBar,
    Clear,
};

// Paragraph layout, in device-independent pixels. A positive tail indent
// is measured from the leading edge, as the text container does.
struct ParagraphStyle
{
    float lineSpacing = 0;
    float spacingBefore = 0;
    float spacingAfter = 0;
    float firstLineHeadIndent = 0;
    float headIndent = 0;
    float tailIndent = 0;
    friend bool operator==(const ParagraphStyle &, const ParagraphStyle &) = default;
};

// A set of text attributes: each key is either set or absent. This is what
// the attribute store keeps per range and what a style run adds.
struct TextAttributes
{
    enum Key : std::uint16_t {
        Font = 1 << 0,
        Foreground = 1 << 1,
        Background = 1 << 2,
        Paragraph = 1 << 3,
        Underline = 1 << 4,
        Strikethrough = 1 << 5,
        Link = 1 << 6,
        Concealed = 1 << 7, // "kelvo.concealed": hidden markup, valued with its run's start
    };

    std::uint16_t keys = 0;
    EditorFont font = EditorFont::Body;
    EditorColor foreground = EditorColor::TextPrimary;
    EditorColor background = EditorColor::Clear;
    bool underline = false;
    bool strikethrough = false;
    int concealedStart = 0;
    ParagraphStyle paragraph;
    QUrl link;

    bool has(Key key) const { return (keys & key) != 0; }

    TextAttributes &setFont(EditorFont value) { return set(Font, font, value); }
    TextAttributes &setForeground(EditorColor value) { return set(Foreground, foreground, value); }
    TextAttributes &setBackground(EditorColor value) { return set(Background, background, value); }
    TextAttributes &setParagraph(const ParagraphStyle &value) { return set(Paragraph, paragraph, value); }
    TextAttributes &setUnderline(bool value) { return set(Underline, underline, value); }
    TextAttributes &setStrikethrough(bool value) { return set(Strikethrough, strikethrough, value); }
    TextAttributes &setLink(const QUrl &value) { return set(Link, link, value); }
    TextAttributes &setConcealed(int start) { return set(Concealed, concealedStart, start); }

    // Adds `other` on top: every key it has replaces this one's.
    void add(const TextAttributes &other);

    // Whether `key` is absent from both, or set to the same value in both.
    static bool sameValue(const TextAttributes &a, const TextAttributes &b, Key key);
    // Equal when the same keys are set to the same values.
    friend bool operator==(const TextAttributes &a, const TextAttributes &b);

private:
    template<typename T>
    TextAttributes &set(Key key, T &field, const T &value)
    {
        field = value;
        keys |= key;
        return *this;
    }
};

} // namespace kelvo
