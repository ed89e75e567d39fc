#pragma once
// The resource package as the windows use it: named strings, colours, skins, images, icons,
// layouts, menus and the style sheet, asked for by type and name (see ResourcePackage.h).
//
//   values:string  <string><item name="title" value="Keylume"/></string>
//   values:color   <color><item name="accent" value="#7C5CFF"/></color>
//   values:skin    <skin><imglist name="skin_check" src="img:check" states="3"
//                                 vertical="0" scale="1" margin="8"/></skin>
//                  (src names an image resource; scale 2 marks a raster strip drawn at 2x;
//                  margin "m" or "l,t,r,b" keeps the edges unstretched)
//   UIDEF:XML_INIT <uidef><style src="style:dark"/></uidef>
//
// An attribute may name a string or colour through "@string/name" or "@color/name"; any other
// text stands for itself. Everything here runs on the window thread.

#include "ui/toolkit/ResourcePackage.h"
#include "ui/toolkit/Skin.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <future>
#include <memory>
#include <optional>

namespace keylume::ui {

class UiResources {
public:
    explicit UiResources(ResourcePackage package);

    const ResourcePackage& package() const { return package_; }

    // The raw contents of "type:name"; nullopt when the package does not have it or refuses its
    // file (ResourcePackage::read), and then problem (when given) says why.
    std::optional<QByteArray> read(const QString& typeAndName, QString* problem = nullptr) const;
    // The file of "type:name" inside the package, or empty.
    QString file(const QString& typeAndName) const;

    // A named string; nullopt when not defined.
    std::optional<QString> string(const QString& name) const;
    // "@string/name" -> the named string (empty when undefined); other text as it stands.
    QString resolveString(const QString& value) const;

    std::optional<QColor> color(const QString& name) const;
    // "@color/name" or a colour Qt reads ("#7C5CFF", "red"); an invalid QColor otherwise.
    QColor resolveColor(const QString& value) const;

    // A skin of values:skin; nullptr when the name is unknown or its image cannot be read.
    std::shared_ptr<const Skin> skin(const QString& name) const;

    // An image by resource "type:name", or a skin's whole strip by skin name, at `dpr` times its
    // logical size; a null image when neither exists.
    QImage image(const QString& ref, qreal dpr = 1.0) const;

    // A picture by resource "type:name" for a control to keep (raster files named "@2x" keep
    // their pixels and say so; SVG drawn at 2x), decoded once and shared: a second control asking
    // for the same file gets the same pixels. Null when the package lacks it or it cannot be read.
    QPixmap picture(const QString& ref) const;
    // The same picture decoded anew, neither taken from nor kept for sharing: for a control that
    // lets go of its pixels and asks for them again later.
    QPixmap decodePicture(const QString& ref) const;
    // Starts decoding, on threads of their own, the raster pictures that the layout "name" refers
    // to, so that they are ready (or nearly) when its controls ask picture() for them.
    void prefetchLayoutPictures(const QString& name) const;
    // Forgets the shared pictures once the windows are built: the controls keep what they hold,
    // and a later picture() decodes anew.
    void forgetPictures() const;

    // An icon by name ("ICON_LOGO" or "ICON:ICON_LOGO"), drawn at the usual sizes; null when
    // the package has no such icon.
    QIcon icon(const QString& name) const;

    // The style sheet that UIDEF:XML_INIT names; "@package/" in it becomes the package folder.
    QString styleSheet() const;

private:
    struct SkinDef {
        QString src;
        int states = 1;
        bool vertical = false;
        qreal scale = 1.0;
        QMargins margins;
    };
    void loadValues();
    // The file a picture reference names: empty for a skin's name; nullopt when it names nothing.
    std::optional<QString> pictureFile(const QString& ref) const;

    ResourcePackage package_;
    QHash<QString, QString> strings_;
    QHash<QString, QColor> colors_;
    QHash<QString, SkinDef> skinDefs_;
    mutable QHash<QString, std::shared_ptr<const Skin>> skins_;
    mutable QHash<QString, QIcon> icons_;
    mutable QHash<QString, QPixmap> pictures_;                    // by file
    mutable QHash<QString, std::shared_future<QImage>> decoding_; // by file, still on a thread
};

} // namespace keylume::ui
