#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace kelvo {

// One section of a settings form: a rounded box of rows, hairlines between
// them. A row is a label on the leading side and its control on the trailing
// side, or one widget across the whole width.
class SettingsFormSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsFormSection)

public:
    explicit SettingsFormSection(QWidget *parent = nullptr);

    // Adds a row "label … control" and returns the label, the control's buddy.
    QLabel *addRow(const QString &label, QWidget *control);
    // Adds `widget` as a row of its own, as wide as the section.
    void addWidget(QWidget *widget);
    // The same at row `index`.
    void insertWidget(int index, QWidget *widget);
    // The rows, in order; a hidden row takes no room and draws no hairline.
    QList<QWidget *> rows() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout = nullptr;
    QList<QPointer<QWidget>> m_rows; // children; a deleted row leaves a null
};

// A settings pane's form: sections top to bottom, each with an optional
// header above and footer below, in the grouped style of the settings
// window, on a transparent background.
class SettingsForm final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsForm)

public:
    explicit SettingsForm(QWidget *parent = nullptr);

    // Appends a section; empty texts leave out the header or the footer.
    SettingsFormSection *addSection(const QString &header = QString(), const QString &footer = QString());

    // The caption style of headers and footers: secondary text at 11 px.
    static QLabel *makeCaption(const QString &text, QWidget *parent);
    // Fields drawn straight on a section, without a base of their own.
    static void clearBase(QWidget *field);

private:
    QVBoxLayout *m_layout = nullptr;
};

} // namespace kelvo
