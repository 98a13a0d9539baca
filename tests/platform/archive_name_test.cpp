#include "platform/files/ArchiveName.h"

#include <QString>
#include <gtest/gtest.h>

// The updater and the Trash's restore both unpack archives made elsewhere: only names that stay
// below the folder pass.
TEST(ArchiveName, StaysInside)
{
    struct Case {
        const char16_t* name;
        bool inside;
    };
    const Case cases[] = {
        {u"bin/quenor-rariv", true},
        {u"a..b/..c/d..", true}, // dots inside a name are no step up
        {u"./notes.txt", true},
        {u"", false},
        {u"/etc/passwd", false},
        {u"..", false},
        {u"../escaped", false},
        {u"a/../../b", false},
        {u"a/..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArchiveName::staysInside(QStringView(c.name)), c.inside) << QString::fromUtf16(c.name).toStdString();
}
