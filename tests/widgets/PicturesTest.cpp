// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QImageReader>

#include "widgets/Pictures.h"

using namespace Qt::Literals::StringLiterals;

TEST(Pictures, EveryStateButListedHasItsOwnIconInBothDensities)
{
    EXPECT_TRUE(StateIcon(dsListed).isNull());
    QList<QImage> seen;
    for (const TDownloadState state : {dsLoadOK, dsLoadFail, dsWaiting, dsLoading, dsImmediate, dsSkipped}) {
        const QIcon icon = StateIcon(state);
        ASSERT_FALSE(icon.isNull()) << int(state);
        const QImage normal = icon.pixmap(QSize(16, 16), 1.0).toImage();
        const QImage dense = icon.pixmap(QSize(16, 16), 2.0).toImage();
        EXPECT_EQ(normal.size(), QSize(16, 16)) << int(state);
        EXPECT_EQ(dense.size(), QSize(32, 32)) << int(state);
        EXPECT_FALSE(seen.contains(normal)) << int(state);
        seen.append(normal);
    }
}

TEST(Pictures, AboutDefaultAndApplicationPicturesAreBuiltIn)
{
    EXPECT_EQ(AboutPicture(1.0).size(), kAboutPictureSize);
    EXPECT_EQ(AboutPicture(2.0).size(), kAboutPictureSize * 2);

    QImageReader reader(QStringView(kDefaultLastImagePath).toString());
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_FALSE(DefaultLastImage().isNull());

    const QList<QSize> sizes = AppIcon().availableSizes();
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
}
