#pragma once

#include "DesignSystem/DSDynamicColor.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace kelvo {

// One of the sixteen built-in backgrounds of a task view: six soft colours
// that follow the appearance and ten photographs. The id is what background
// records store. Equal when id, name, fill and swatch are all equal.
class TaskBackground
{
public:
    // What is drawn: a colour, or the image asset of that name (for example
    // "task-background-city") from the design system's resources.
    class Fill
    {
    public:
        static Fill color(DSDynamicColor color) { return Fill(std::move(color)); }
        static Fill image(QString assetName) { return Fill(std::move(assetName)); }

        bool isColor() const { return std::holds_alternative<DSDynamicColor>(m_value); }
        bool isImage() const { return std::holds_alternative<QString>(m_value); }
        // Valid only for the matching case.
        const DSDynamicColor &colorValue() const { return std::get<DSDynamicColor>(m_value); }
        const QString &imageName() const { return std::get<QString>(m_value); }

        friend bool operator==(const Fill &, const Fill &) = default;

    private:
        explicit Fill(DSDynamicColor color)
            : m_value(std::move(color))
        { }
        explicit Fill(QString name)
            : m_value(std::move(name))
        { }
        std::variant<DSDynamicColor, QString> m_value;
    };

    TaskBackground(QString id, QString name, Fill fill, QColor swatch);
    // An image background: the asset "task-background-" + id and a clear swatch.
    static TaskBackground image(const QString &id, const QString &name);

    // Built once, then shared, in the picker's order.
    static const QList<TaskBackground> &colors();
    static const QList<TaskBackground> &images();
    // Ids no longer offered and the backgrounds that replace them.
    static const QHash<QString, QString> &retiredIDs();

    // The built-in background with this id (after mapping a retired id), or
    // nothing: no id, an unknown id and "photo:" ids all give nothing.
    static std::optional<TaskBackground> background(const std::optional<QString> &id);

    const QString &id() const { return m_id; }
    // The display name, translated.
    QString name() const;
    const Fill &fill() const { return m_fill; }
    // A fixed colour standing for the background: the light colour of a
    // colour fill, transparent for an image.
    QColor swatch() const { return m_swatch; }

    friend bool operator==(const TaskBackground &, const TaskBackground &) = default;

private:
    QString m_id;
    QString m_name;
    Fill m_fill;
    QColor m_swatch;
};

} // namespace kelvo
