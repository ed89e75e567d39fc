#pragma once
// "editex": a single-line edit that reports the Enter key as keyEnter() (the layouts' event
// "on_key_enter") instead of taking it, and that a click enables when it is disabled.
// Code that looks for a QLineEdit finds it as one.

#include <QLineEdit>

namespace keylume::ui {

class SEditEx : public QLineEdit {
    Q_OBJECT
public:
    static constexpr const char* kTag = "editex";
    static constexpr int kOnKeyEnterEventId = 10000500;

    explicit SEditEx(QWidget* parent = nullptr);

signals:
    // Enter or Return was pressed; the text is unchanged and the key went no further.
    void keyEnter();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace keylume::ui
