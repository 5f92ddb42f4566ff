#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace kelvo {

// One of the seven muted colours the sidebar can give the icons of a section
// (lists, notes, tags). The id is what the sidebar tint settings store. Both
// colours are fixed: the sidebar is dark in both appearances. Equality
// compares the id only.
class DSSidebarTint
{
public:
    // From a 24-bit 0xRRGGBB value: `root` is that colour, `child` the same at alpha 0.65.
    DSSidebarTint(QString id, QString name, quint32 hex);

    // mint, sand, lavender, sky, coral, rose, slate; built once, then shared.
    static const QList<DSSidebarTint> &all();
    static const DSSidebarTint &mint();
    static const DSSidebarTint &sand();
    static const DSSidebarTint &lavender();
    static const DSSidebarTint &sky();
    static const DSSidebarTint &coral();
    static const DSSidebarTint &rose();
    static const DSSidebarTint &slate();

    // The tint whose id equals `id` exactly, else `fallback` unchanged.
    static DSSidebarTint tint(QStringView id, const DSSidebarTint &fallback);

    const QString &id() const { return m_id; }
    // The display name, translated.
    QString name() const;
    // Icons of a section's top-level rows, and of nested rows.
    QColor root() const { return m_root; }
    QColor child() const { return m_child; }

    friend bool operator==(const DSSidebarTint &a, const DSSidebarTint &b) { return a.m_id == b.m_id; }

private:
    QString m_id;
    QString m_name;
    QColor m_root;
    QColor m_child;
};

} // namespace kelvo
