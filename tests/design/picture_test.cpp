// Pictures of views are written wherever the tests run, and a blank one is told apart.
#include "support/Pictures.h"

#include <QFileInfo>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

TEST(Pictures, AreWrittenAndAFlatPictureFails)
{
    QWidget drawn;
    drawn.resize(40, 20);
    auto* l = new QLabel(QStringLiteral("Hi"), &drawn);
    l->setGeometry(0, 0, 40, 20);
    test::picture(&drawn, QStringLiteral("picture-check"));
    EXPECT_TRUE(QFileInfo::exists(test::pictureFolder() + QStringLiteral("/picture-check.png")));

    QImage flat(10, 10, QImage::Format_RGB32);
    flat.fill(Qt::gray);
    EXPECT_FALSE(test::drawsSomething(flat));
    EXPECT_FALSE(test::drawsSomething(QImage()));
    flat.setPixel(3, 3, qRgb(0, 0, 0));
    EXPECT_TRUE(test::drawsSomething(flat));
}

} // namespace
