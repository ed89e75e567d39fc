#pragma once
// A small preview of the side light, painted over a plain widget of the layout: a spectrum for
// the animated side effects, the steady colour at its brightness for the others.

#include <QColor>
#include <QObject>

class QWidget;

namespace keylume::ui {

// The steady colour of side effects 3 to 11; black for any other.
QRgb sideSteadyColour(int sideEffect);

class SideStrip : public QObject {
    Q_OBJECT
public:
    // Paints on target from now on; target must outlive nothing (the strip is its child).
    explicit SideStrip(QWidget* target);

    void show(int sideEffect, int level);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paint();

    QWidget* target_;
    int effect_ = -1;
    int level_ = 0;
};

} // namespace keylume::ui
