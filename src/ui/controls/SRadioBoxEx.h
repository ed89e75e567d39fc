#pragma once
// "radioex": a QRadioButton with a state background skin, an eight-state icon skin at "iconPos" and
// a text offset ("textX", "textY"); see ExtendedButtonLook. Without either skin it looks like its
// base. Code that looks for a QRadioButton finds it as one.

#include "ui/controls/ExtendedButtonLook.h"

#include <QRadioButton>

namespace keylume::ui {

class SRadioBoxEx : public QRadioButton {
    Q_OBJECT
public:
    static constexpr const char* kTag = "radioex";

    explicit SRadioBoxEx(QWidget* parent = nullptr);

    void setSkin(std::shared_ptr<const Skin> skin);
    void setIconSkin(std::shared_ptr<const Skin> skin);
    void setIconPos(QPoint pos);
    void setTextOffset(int x, int y);
    const ExtendedButtonLook& look() const { return look_; }
    bool isHovered() const { return hovered_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    friend void applyExtendedButtonAttributes(SRadioBoxEx&, const ControlAttributes&,
                                              const ControlContext&);
    void lookChanged();

    ExtendedButtonLook look_;
    bool hovered_ = false;
};

void applyExtendedButtonAttributes(SRadioBoxEx& button, const ControlAttributes& attributes,
                                   const ControlContext& context);

} // namespace keylume::ui
