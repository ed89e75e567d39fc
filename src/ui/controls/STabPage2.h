#pragma once
// "page2": a page of STabCtrl2 that animates its tab header's icon: "ani_in" plays while the
// mouse enters the header (the last frame stays while it is over it), "ani_out" after it leaves.
// Frames are the skins' states, 50 ms each; the tab control drives them.

#include "ui/toolkit/Attributes.h"
#include "ui/toolkit/Skin.h"

#include <QWidget>

#include <memory>

namespace keylume::ui {

struct ControlContext;

class STabPage2 : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTag = "page2";
    enum State { Idle = 0, In = 1, Out = 2 };

    explicit STabPage2(QWidget* parent = nullptr);

    void setInSkin(std::shared_ptr<const Skin> skin) { inSkin_ = std::move(skin); }
    void setOutSkin(std::shared_ptr<const Skin> skin) { outSkin_ = std::move(skin); }
    const Skin* inSkin() const { return inSkin_.get(); }
    const Skin* outSkin() const { return outSkin_.get(); }
    // The state of the tab control's icon skin this header shows; -1: the page's own index.
    void setIconIndex(int index) { iconIndex_ = index; }
    int iconIndex() const { return iconIndex_; }

    State animationState() const { return state_; }
    int frame() const { return frame_; }
    int countdown() const { return countdown_; }

private:
    friend class STabCtrl2;
    std::shared_ptr<const Skin> inSkin_;
    std::shared_ptr<const Skin> outSkin_;
    int iconIndex_ = -1;
    State state_ = Idle;
    int frame_ = 0;
    int countdown_ = 0;
};

// "ani_in", "ani_out" (skin names), "iconIndex".
void applyTabPageAttributes(STabPage2& page, const ControlAttributes& attributes,
                            const ControlContext& context);

} // namespace keylume::ui
