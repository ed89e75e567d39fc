#pragma once
// Attributes of a control as a layout gives them: the dynamic properties that a Qt Designer .ui
// file sets with stdset="0", read as text whatever type the file wrote them as.
//
// Numbers follow the layouts' rule: decimal, or hexadecimal with a 0x prefix ("16", "0x10", "-1").
// Like the settings files' readers they never fail: text without digits reads as 0.

#include <QObject>
#include <QPoint>
#include <QString>

#include <cstdint>

namespace keylume::ui {

// "16" -> 16, "0x10" -> 16, "-0x10" -> -16, " 7px" -> 7, "abc" -> 0; saturates at the 32-bit range.
int32_t readAttributeNumber(QStringView text);

// "%d,%d": "4,6" -> (4, 6). A part that does not read keeps its value from `fallback`
// ("4" -> (4, fallback.y)).
QPoint readAttributePoint(QStringView text, QPoint fallback = {});

class ControlAttributes {
public:
    explicit ControlAttributes(const QObject& control) : control_(control) {}

    bool has(const char* name) const;
    // The attribute as text; empty when absent.
    QString text(const char* name) const;
    // The attribute by the number rule, or `fallback` when absent.
    int32_t number(const char* name, int32_t fallback) const;
    QPoint point(const char* name, QPoint fallback = {}) const;

private:
    const QObject& control_;
};

} // namespace keylume::ui
