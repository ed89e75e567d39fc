#pragma once
// One line of what came out of the keyboard lately, newest at the right: what the virtual
// keyboard typed (accent chips) and what the filter let through unchanged (plain chips), each
// key with ↓ when it went down and ↑ when it came up.

#include <QString>
#include <QWidget>

#include <deque>

namespace keylume::ui {

class OutputLine : public QWidget {
    Q_OBJECT
public:
    enum class Source { VirtualKeyboard, PassedThrough };

    explicit OutputLine(QWidget* parent = nullptr);

    void add(const QString& keyName, bool down, Source source);
    void clear();

    // The entries as text, oldest first: "Left Shift ↓  Left Shift ↑  A ↓ (passed through)".
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Entry {
        QString label; // "Left Shift ↓"
        Source source;
    };
    static constexpr size_t kKept = 48;

    std::deque<Entry> entries_;
};

} // namespace keylume::ui
