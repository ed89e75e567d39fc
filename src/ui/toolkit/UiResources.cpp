/*
 * Answers resource lookups from a ResourcePackage by turning its XML value tables, images and
 * icons into Qt objects. The constructor reads the string, colour and skin tables once into
 * hashes. Later calls look names up there, or read bytes from the package when asked. Skins, icons
 * and shared pictures are cached in mutable hashes keyed by name or file, so const methods fill
 * them on first use. prefetchLayoutPictures starts raster decodes on other threads, and picture()
 * collects them from decoding_, so a prefetch only helps if it runs before the picture is asked
 * for.
 */
#include "ui/toolkit/UiResources.h"

#include <QPainter>
#include <QSvgRenderer>

#include <pugixml.hpp>

#include <cstring>

namespace keylume::ui {
namespace {

// Package lookups take std::string keys; QString::toStdString gives the UTF-8 form.
std::string key(const QString& s) {
    return s.toStdString();
}

// A missing resource (nullopt) and text that pugixml cannot parse both give false, so callers skip
// the table either way.
bool loadXml(pugi::xml_document& doc, const std::optional<std::string>& text) {
    return text && doc.load_buffer(text->data(), text->size());
}

// A missing attribute yields pugixml's empty default string, hence an empty QString, not an error.
QString attr(const pugi::xml_node& n, const char* name) {
    return QString::fromUtf8(n.attribute(name).as_string());
}

// SVG and raster are told apart by the file's suffix only, never by its contents.
bool isSvg(const QString& file) {
    return file.endsWith(".svg", Qt::CaseInsensitive);
}

// "icon:ICON_LOGO" stays; "ICON_LOGO" becomes "icon:ICON_LOGO".
QString typed(const QString& ref, const char* type) {
    // Any colon counts as a type already given, wherever it stands in the reference.
    return ref.contains(u':') ? ref : QString::fromUtf8(type) + u':' + ref;
}

} // namespace

UiResources::UiResources(ResourcePackage package) : package_(std::move(package)) {
    loadValues();
}

void UiResources::loadValues() {
    // Named strings come already parsed by the package; the colour and skin tables are parsed here
    // from their XML.
    for (const auto& [name, value] : package_.namedStrings())
        strings_.insert(QString::fromStdString(name), QString::fromStdString(value));

    pugi::xml_document colors;
    // Items whose value Qt cannot read as a colour are left out, so color() reports them as
    // undefined; a repeated name keeps the last valid value.
    if (loadXml(colors, package_.read("values:color")))
        for (auto item : colors.document_element().children("item")) {
            QColor c = QColor::fromString(attr(item, "value"));
            if (c.isValid())
                colors_.insert(attr(item, "name"), c);
        }

    pugi::xml_document skins;
    if (loadXml(skins, package_.read("values:skin")))
        for (auto def : skins.document_element().children()) {
            SkinDef d;
            d.src = attr(def, "src");
            d.states = def.attribute("states").as_int(1);
            d.vertical = def.attribute("vertical").as_bool(false);
            d.scale = def.attribute("scale").as_double(1.0);
            // margin="8" gives 8 on all four sides, and "1,2,3,4" gives left 1, top 2, right 3,
            // bottom 4; an absent margin splits to one empty part and leaves zero margins; any
            // other count of parts is ignored, and a non-numeric part reads as 0.
            const QStringList m = attr(def, "margin").split(u',');
            if (m.size() == 1 && !m[0].isEmpty())
                d.margins = QMargins(m[0].toInt(), m[0].toInt(), m[0].toInt(), m[0].toInt());
            else if (m.size() == 4)
                d.margins = QMargins(m[0].toInt(), m[1].toInt(), m[2].toInt(), m[3].toInt());
            // A later definition with the same name replaces an earlier one.
            skinDefs_.insert(attr(def, "name"), d);
        }
}

std::optional<QByteArray> UiResources::read(const QString& typeAndName, QString* problem) const {
    std::string why;
    // The package's reason is copied out only when the caller passed somewhere to put it.
    auto text = package_.read(key(typeAndName), &why);
    if (!text) {
        if (problem)
            *problem = QString::fromStdString(why);
        return std::nullopt;
    }
    return QByteArray::fromStdString(*text);
}

QString UiResources::file(const QString& typeAndName) const {
    auto f = package_.find(key(typeAndName));
    // An unknown reference gives an empty string, which pictureFile treats as naming nothing.
    return f ? QString::fromStdString(f->string()) : QString();
}

std::optional<QString> UiResources::string(const QString& name) const {
    auto it = strings_.constFind(name);
    if (it == strings_.constEnd())
        return std::nullopt;
    return *it;
}

QString UiResources::resolveString(const QString& value) const {
    static const QString prefix = QStringLiteral("@string/");
    // The prefix match is exact and case-sensitive: "@string/title" looks up title, while "title"
    // or "@String/title" comes back unchanged.
    if (!value.startsWith(prefix))
        return value;
    // An undefined name resolves to an empty string, not to the reference text.
    return string(value.mid(prefix.size())).value_or(QString());
}

std::optional<QColor> UiResources::color(const QString& name) const {
    auto it = colors_.constFind(name);
    if (it == colors_.constEnd())
        return std::nullopt;
    return *it;
}

QColor UiResources::resolveColor(const QString& value) const {
    static const QString prefix = QStringLiteral("@color/");
    // For "@color/accent" the table value is used, and an unknown name gives an invalid QColor;
    // any other text is parsed by Qt, which also yields an invalid colour for text it cannot read.
    if (value.startsWith(prefix))
        return color(value.mid(prefix.size())).value_or(QColor());
    return QColor::fromString(value);
}

std::shared_ptr<const Skin> UiResources::skin(const QString& name) const {
    // The cached entry may be null for a skin that failed earlier, and it is returned as it is.
    if (auto it = skins_.constFind(name); it != skins_.constEnd())
        return *it;
    auto def = skinDefs_.constFind(name);
    if (def == skinDefs_.constEnd())
        return nullptr;
    // A src without a type, e.g. "check", is read as "img:check".
    const QString ref = typed(def->src, "img");
    const auto data = read(ref);
    // Skin::fromData is called only when bytes were read; whether they are SVG comes from the file
    // name the package reports.
    std::shared_ptr<Skin> loaded =
        data ? Skin::fromData(*data, isSvg(file(ref)), def->states, def->vertical, def->scale)
             : nullptr;
    // Margins are applied only to a skin that loaded.
    if (loaded)
        loaded->setMargins(def->margins);
    std::shared_ptr<const Skin> skin = loaded;
    // A skin that failed to load is remembered as missing, so it is not read again and again.
    skins_.insert(name, skin);
    return skin;
}

QImage UiResources::image(const QString& ref, qreal dpr) const {
    // A reference without a colon is a skin name and gives the skin's whole image. A reference
    // with a colon is read directly, decoded as a single-state image, and not cached.
    if (!ref.contains(u':')) {
        auto s = skin(ref);
        return s ? s->image(dpr) : QImage();
    }
    const auto data = read(ref);
    if (!data)
        return {};
    auto whole = Skin::fromData(*data, isSvg(file(ref)), 1);
    return whole ? whole->image(dpr) : QImage();
}

namespace {

// A picture file that decodes to pixels as it stands, so its decoding may go to another thread
// (SVG is drawn through the painter, on the window thread only).
bool isRaster(const QString& path) {
    // A file with any other suffix, or an empty path, is never prefetched.
    for (const char* suffix : {".png", ".jpg", ".jpeg", ".bmp", ".gif"})
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    return false;
}

QImage decodeRaster(const QByteArray& data, const QString& path) {
    QImage image = QImage::fromData(data);
    if (path.contains("@2x"))
        image.setDevicePixelRatio(2.0);
    return image;
}

} // namespace

// There are three outcomes: nullopt for an empty or unknown reference, an empty string for a skin
// name, and otherwise the package file path, which picture() uses as its cache key.
std::optional<QString> UiResources::pictureFile(const QString& ref) const {
    if (ref.isEmpty())
        return std::nullopt;
    if (!ref.contains(u':'))
        return QString(); // a skin's name
    QString path = file(ref);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

QPixmap UiResources::decodePicture(const QString& ref) const {
    const std::optional<QString> found = pictureFile(ref);
    if (!found)
        return {};
    const QString& path = *found;
    QImage image;
    // An empty path means a skin; skins and SVG files go through image() at device pixel ratio 2,
    // while raster files are decoded from bytes.
    if (!path.isEmpty() && !isSvg(path)) {
        // Decoded from the bytes the package read safely, never opened by name.
        const auto data = read(ref);
        image = data ? decodeRaster(*data, path) : QImage();
    } else {
        image = this->image(ref, 2.0);
    }
    if (image.isNull())
        return {};
    return QPixmap::fromImage(std::move(image)); // in place: no second copy
}

QPixmap UiResources::picture(const QString& ref) const {
    const std::optional<QString> path = pictureFile(ref);
    if (!path)
        return {};
    // Skins are cached under their name and files under their path, so two references naming the
    // same file share one pixmap.
    const QString cacheKey = path->isEmpty() ? ref : *path;
    if (auto it = pictures_.constFind(cacheKey); it != pictures_.constEnd())
        return *it;
    QPixmap pixmap;
    // get() waits if the decoding thread has not finished. The entry is removed whatever the
    // result, so if that decode came out null, nothing is cached and a later call decodes again.
    if (auto pending = decoding_.find(cacheKey); pending != decoding_.end()) {
        QImage image = pending->get(); // a copy sharing the pixels; the future goes next
        decoding_.erase(pending);
        if (!image.isNull())
            pixmap = QPixmap::fromImage(std::move(image));
    } else {
        pixmap = decodePicture(ref);
    }
    // Null pixmaps are never cached.
    if (pixmap.isNull())
        return {};
    pictures_.insert(cacheKey, pixmap);
    return pixmap;
}

void UiResources::prefetchLayoutPictures(const QString& name) const {
    pugi::xml_document layout;
    // The layout is read as "LAYOUT:" plus the name; a layout that cannot be read or parsed starts
    // nothing.
    if (!loadXml(layout, package_.read(key("LAYOUT:" + name))))
        return;
    // Every <string> of the layout that names a raster resource.
    QStringList refs;
    // Collects the trimmed text of every element named string that contains a colon, at any depth;
    // returning true keeps the walk going.
    struct Strings : pugi::xml_tree_walker {
        QStringList* refs;
        bool for_each(pugi::xml_node& node) override {
            if (std::strcmp(node.name(), "string") == 0)
                if (QString ref = QString::fromUtf8(node.child_value()).trimmed();
                    ref.contains(u':'))
                    refs->append(ref);
            return true;
        }
    } walker;
    walker.refs = &refs;
    layout.traverse(walker);
    for (const QString& ref : refs) {
        const QString path = file(ref);
        // Files already shared or already being decoded are skipped, so two layouts sharing a
        // picture start one decode for it. Non-raster files, including SVG and references with an
        // empty path, are left for picture() to decode on the window thread.
        if (!isRaster(path) || pictures_.contains(path) || decoding_.contains(path))
            continue;
        auto data = read(ref);
        if (!data)
            continue;
        // The bytes are read here; only decoding, which touches nothing shared, goes across.
        decoding_.insert(path, std::async(std::launch::async, [bytes = std::move(*data), path] {
                                   return decodeRaster(bytes, path);
                               }).share());
    }
}

void UiResources::forgetPictures() const {
    // Only finished pictures are dropped; decodes still held in decoding_ stay and are collected
    // by a later picture().
    pictures_.clear();
}

QIcon UiResources::icon(const QString& name) const {
    // The cache key is lower-cased, so "ICON_LOGO" and "icon_logo" share one cache entry, filled
    // by whichever is asked for first.
    const QString ref = typed(name, "icon");
    if (auto it = icons_.constFind(ref.toLower()); it != icons_.constEnd())
        return *it;
    QIcon icon;
    const auto data = read(ref);
    if (data && isSvg(file(ref))) {
        // Drawn at each size a desktop asks for, instead of relying on an icon engine plugin.
        QSvgRenderer svg(*data);
        if (svg.isValid())
            for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
                QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
                img.fill(Qt::transparent);
                QPainter p(&img);
                svg.render(&p);
                // The painter is ended before the image is converted, so the drawing is complete
                // in the pixmap.
                p.end();
                icon.addPixmap(QPixmap::fromImage(img));
            }
    } else if (data) {
        if (QImage image = QImage::fromData(*data); !image.isNull())
            icon = QIcon(QPixmap::fromImage(image));
    }
    // An icon that failed to load is cached as a null QIcon too, so the package is not read again
    // for it.
    icons_.insert(ref.toLower(), icon);
    return icon;
}

QString UiResources::styleSheet() const {
    pugi::xml_document init;
    // The sheet is named by the src attribute of the style child of XML_INIT's root; any step that
    // is missing gives an empty sheet.
    if (!loadXml(init, package_.read("UIDEF:XML_INIT")))
        return {};
    const QString src = attr(init.document_element().child("style"), "src");
    auto sheet = src.isEmpty() ? std::nullopt : read(src);
    if (!sheet)
        return {};
    // The folder gets a trailing slash, so with the folder "/pkg", "@package/img/a.png" becomes
    // "/pkg/img/a.png".
    QString folder = QString::fromStdString(package_.folder().string());
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return QString::fromUtf8(*sheet).replace(QStringLiteral("@package/"), folder);
}

} // namespace keylume::ui
