#pragma once

#include <QStringList>
#include <QWidget>

namespace kelvo {

class AICapsuleButton;

// Short texts as tappable capsule chips (the suggestion style of
// AICapsuleButton) that run left to right and wrap onto further rows, 6 px
// apart (a FlowLayout). Each chip shows its text verbatim; tapping it emits
// tapped() with exactly that text.
class FlowingChips final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FlowingChips)

public:
    explicit FlowingChips(const QStringList &suggestions, QWidget *parent = nullptr);

    const QStringList &suggestions() const { return m_suggestions; }
    QList<AICapsuleButton *> chips() const;

    static constexpr qreal spacing = 6;

Q_SIGNALS:
    void tapped(const QString &suggestion);

private:
    QStringList m_suggestions;
};

} // namespace kelvo
