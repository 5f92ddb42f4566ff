#pragma once

#include <QWidget>

namespace kelvo {

// The sidebar's dark floating panel with nothing in it: what the column
// shows while the program has no sidebar view. Rounded corners of 18 px, the
// sidebar background and border, and a soft shadow below.
class EmptySidebarPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmptySidebarPanel)

public:
    explicit EmptySidebarPanel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kelvo
