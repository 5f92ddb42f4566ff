#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

namespace kelvo {

// Finds web addresses in plain text: addresses with an http, https or ftp
// scheme, addresses that begin with "www." (read as http) and e-mail
// addresses (read as mailto). Punctuation that ends a sentence, closing
// brackets without their opening one (and what follows them) and full-width
// punctuation ("。", "，", "）") are not part of an address. Each match
// keeps its fragment: the "#anchor" of "https://example.com/a#anchor" belongs
// to the address.
//
// Build it once and share it (shared()); matching is const and reentrant.
class LinkDetector
{
public:
    struct Match
    {
        qsizetype start = 0;
        qsizetype length = 0;
        QUrl url;
    };

    LinkDetector();

    // The process's one detector, made on first use.
    static const LinkDetector &shared();

    // Every address in `text`, left to right, without overlap.
    QList<Match> matches(const QString &text) const;

private:
    QRegularExpression m_expression;
};

} // namespace kelvo
