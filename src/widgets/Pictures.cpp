// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/Pictures.h"

#include <iterator>

#include "download/DownloadListModel.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A picture in its normal and its "@2x" version. QIcon adds the "@2x" file by
// itself only when the screens are dense at start; a window moved to a dense
// screen later needs it too.
QIcon BothDensities(const QString &path)
{
    QIcon icon(path);
    icon.addFile(path.chopped(4) + u"@2x"_s + path.right(4));
    return icon;
}

} // namespace

// The resources live in a static library: nothing would pull them into a
// program unless something names their registration.
void InitPictures()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(registered);
}

QIcon StateIcon(TDownloadState state)
{
    InitPictures();
    // In the order of the list's icon indexes.
    static constexpr const char16_t *kNames[] = {u"loaded",  u"failed",    u"waiting",
                                                 u"loading", u"immediate", u"skipped"};
    const int index = StateIconIndex(state);
    if (index < 0 || index >= int(std::size(kNames)))
        return {};
    return BothDensities(u":/lumigrab/state/"_s + QStringView(kNames[index]) + u".png"_s);
}

QPixmap AboutPicture(qreal devicePixelRatio)
{
    InitPictures();
    return BothDensities(u":/lumigrab/about.png"_s).pixmap(kAboutPictureSize, devicePixelRatio);
}

QImage DefaultLastImage()
{
    InitPictures();
    return QImage(QStringView(kDefaultLastImagePath).toString(), "JPEG");
}

QIcon AppIcon()
{
    InitPictures();
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(u":/lumigrab/icons/lumigrab-%1.png"_s.arg(size), QSize(size, size));
    return icon;
}
