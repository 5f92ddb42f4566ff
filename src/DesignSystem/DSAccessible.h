#pragma once

class QString;
class QWidget;

namespace kelvo {

// Accessibility for the design system's painted widgets. Qt gives a widget a
// name and a description but no value of its own ("Completed", "collapsed");
// these helpers give a widget a role and a value that assistive technologies
// read through our own QAccessibleInterface. Main thread only.
namespace DSAccessible {
// Exposes `widget` with `role` (a QAccessible::Role) and reads its value from
// setValue(). Call once, from the widget's constructor.
void expose(QWidget *widget, int role);
void setRole(QWidget *widget, int role);
void setValue(QWidget *widget, const QString &value);
} // namespace DSAccessible

} // namespace kelvo
