/*
 * Keeps one table of sidebar colours, built on first use and shared from then on. Entries are
 * reached by position through the named accessors or by id through tint(). Names are stored as
 * source text and translated when they are read.
 */
#include "DesignSystem/DSSidebarTint.h"

#include "DesignSystem/DSDynamicColor.h"

#include <QCoreApplication>

namespace kelvo {

DSSidebarTint::DSSidebarTint(QString id, QString name, quint32 hex)
    : m_id(std::move(id))
    , m_name(std::move(name))
    , m_root(dsHex(hex))
    , m_child(dsHex(hex, 0.65))
{ }

QString DSSidebarTint::name() const
{
    // Looked up at each call, so the result follows the translators installed at that moment. The
    // context has to match the one in the table below, or the source text comes back untranslated.
    return QCoreApplication::translate("kelvo::DSSidebarTint", m_name.toUtf8().constData());
}

const QList<DSSidebarTint> &DSSidebarTint::all()
{
    // The named accessors index into this list, so its order must stay in step with them.
    // QT_TRANSLATE_NOOP only marks a name for translation and leaves the text as it is.
    static const QList<DSSidebarTint> tints {
        { QStringLiteral("mint"), QStringLiteral(QT_TRANSLATE_NOOP("kelvo::DSSidebarTint", "Mint")),
            0x84B5A6 },
        { QStringLiteral("sand"), QStringLiteral(QT_TRANSLATE_NOOP("kelvo::DSSidebarTint", "Sand")),
            0xC7AE8C },
        { QStringLiteral("lavender"), QStringLiteral(QT_TRANSLATE_NOOP("kelvo::DSSidebarTint", "Lavender")),
            0xA69EC9 },
        { QStringLiteral("sky"), QStringLiteral(QT_TRANSLATE_NOOP("kelvo::DSSidebarTint", "Sky")), 0x8CA6C9 },
        { QStringLiteral("coral"), QStringLiteral(QT_TRANSLATE_NOOP("kelvo::DSSidebarTint", "Coral")),
            0xD09696 },
        { QStringLiteral("rose"), QStringLiteral(QT_TRANSLATE_NOOP("kelvo::DSSidebarTint", "Rose")),
            0xCA9BB8 },
        { QStringLiteral("slate"), QStringLiteral(QT_TRANSLATE_NOOP("kelvo::DSSidebarTint", "Slate")),
            0xA6AEB9 },
    };
    return tints;
}

const DSSidebarTint &DSSidebarTint::mint()
{
    return all()[0];
}
const DSSidebarTint &DSSidebarTint::sand()
{
    return all()[1];
}
const DSSidebarTint &DSSidebarTint::lavender()
{
    return all()[2];
}
const DSSidebarTint &DSSidebarTint::sky()
{
    return all()[3];
}
const DSSidebarTint &DSSidebarTint::coral()
{
    return all()[4];
}
const DSSidebarTint &DSSidebarTint::rose()
{
    return all()[5];
}
const DSSidebarTint &DSSidebarTint::slate()
{
    return all()[6];
}

DSSidebarTint DSSidebarTint::tint(QStringView id, const DSSidebarTint &fallback)
{
    for (const DSSidebarTint &tint : all()) {
        // Case counts: "Mint" does not match "mint" and ends in the fallback.
        if (tint.m_id == id)
            return tint;
    }
    return fallback;
}

} // namespace kelvo
