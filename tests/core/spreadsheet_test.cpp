// The spreadsheet reader over workbooks written here with libarchive: cell positions, the three
// kinds of string, what a hostile package meets (missing parts, oversized parts, far columns, too
// many rows, strings or cells) and broken XML.
#include "Interface.h"
#include "core/VaultError.h"
#include "core/apikeys/Spreadsheet.h"
#include "support/Workbook.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Spreadsheet;
using test::sheetXml;
using test::stringsXml;
using test::workbook;

namespace {

// True only for the one error a reader shows for a bad package: server kind, status 0 and this
// exact message. A read that succeeds gives false, and so does a VaultError that differs in any of
// the three; another type of exception escapes and fails the test.
bool unreadableRead(const QByteArray& package, const Limits& limits = {})
{
    try {
        read(package, limits);
    } catch (const VaultError& e) {
        return e.kind() == VaultError::Case::server && e.status() == 0
            && e.message() == QStringLiteral("That spreadsheet couldn't be read.");
    }
    return false;
}

} // namespace

TEST(Spreadsheet, CellsAtTheirColumns)
{
    // Two shared strings, at indexes 0 and 1. The second is split into two runs that must be
    // joined, and index 2 is already past the end.
    const QByteArray strings
        = stringsXml("<si><t>zero</t></si><si><r><t>run </t></r><r><rPr/><t xml:space=\"preserve\">split</t></r></si>");
    // In the expected text a row is a pair of round brackets and a cell a pair of square ones, so
    // [] is a cell that exists but is empty.
    const struct {
        const char* name;
        QByteArray rows;
        const char* shown;
    } cases[] = {
        {"A1, B1 and D2",
            R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c><c r="B1"><v>2</v></c></row>)"
            R"(<row r="2"><c r="D2" t="inlineStr"><is><t>d</t></is></c></row>)",
            "([a][2])([][][][d])"},
        {"shared, run-split, past the end, not a number, negative",
            R"(<row><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c>)"
            R"(<c r="D1" t="s"><v>x</v></c><c r="E1" t="s"><v>-1</v></c><c r="F1" t="s"><v>+0</v></c></row>)",
            "([zero][run split][][][][zero])"},
        {"formula's cached value, boolean, no reference, lower case",
            R"(<row><c r="A1"><f>1+1</f><v>2</v></c><c t="b"><v>1</v></c><c r="c1" t="b"><v>1</v></c></row>)",
            "([2][][1])"},
        {"an empty row stays, left-out rows don't appear",
            R"(<row r="1"/><row r="5"><c r="B5"><v>5</v></c></row>)", "()([][5])"},
        {"a taken column lands after the last cell",
            R"(<row><c r="B1"><v>b</v></c><c r="A1"><v>a</v></c></row>)", "([][b][a])"},
        {"past XFD and a reference of many letters are dropped",
            R"(<row><c r="XFE1"><v>far</v></c><c r="AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1"><v>huge</v></c>)"
            R"(<c r="A1"><v>kept</v></c></row>)",
            "([kept])"},
        {"broken XML keeps the rows closed before it",
            R"(<row><c r="A1"><v>1</v></c></row><row><c r="A2"><v>2</v></c><oops></row>)", "([1])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownRows(read(workbook(sheetXml(c.rows), strings))), c.shown);
    }
    // Without the shared strings, shared cells read empty; inline ones still read.
    EXPECT_EQ(shownRows(read(workbook(sheetXml(
                  R"(<row><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>in</t></is></c></row>)")))),
        "([][in])");
    const QList<QStringList> last = read(workbook(sheetXml(R"(<row><c r="XFD1"><v>edge</v></c></row>)")));
    ASSERT_EQ(last.size(), 1);
    // The row is filled up from column A, so one cell at XFD, the last column, gives 16383 empty
    // cells and then its own.
    EXPECT_EQ(last[0].size(), 16384);
    EXPECT_EQ(last[0].last(), QStringLiteral("edge"));
}

TEST(Spreadsheet, ColumnLetters)
{
    // Letters count in base 26 with A as 1, and the result is one less: XFD is 24 * 676 + 6 * 26 +
    // 4 = 16384, so column 16383. No letters give -1.
    const struct {
        const char* letters;
        int column;
    } cases[] = {{"", -1}, {"A", 0}, {"Z", 25}, {"AA", 26}, {"AZ", 51}, {"BA", 52}, {"XFD", 16383}, {"xfd", 16383}};
    for (const auto& c : cases)
        EXPECT_EQ(SheetCells::columnIndex(QString::fromLatin1(c.letters)), c.column) << c.letters;
    // Forty letters stand for a number far beyond 64 bits. The result must still lie past the last
    // column and not wrap round to a usable one.
    EXPECT_GT(SheetCells::columnIndex(QString(40, u'Z')), 16384);
}

TEST(Spreadsheet, HostilePackagesFailAtTheirLimits)
{
    const QByteArray oneCell = sheetXml(R"(<row><c r="A1"><v>1</v></c></row>)");
    EXPECT_TRUE(unreadableRead("not a zip at all"));
    EXPECT_TRUE(unreadableRead(QByteArray()));
    // A package with a second sheet but no first one is refused, and part names are compared with
    // their case, so "XL/" doesn't stand in for "xl/".
    EXPECT_TRUE(unreadableRead(test::zipOf({{QStringLiteral("xl/worksheets/sheet2.xml"), oneCell}})));
    EXPECT_TRUE(unreadableRead(test::zipOf({{QStringLiteral("XL/worksheets/sheet1.xml"), oneCell}})));

    // A part that unpacks past its limit stops the read while it is being unpacked.
    Limits small;
    small.partBytes = 1 << 20;
    const QByteArray bomb = workbook(sheetXml(QByteArray(2 << 20, ' ')));
    // Two megabytes of spaces pack into less than 64 KB, so the size of the package says nothing
    // about what it unpacks to; the limit has to apply to the unpacked bytes.
    EXPECT_LT(bomb.size(), 64 * 1024);
    EXPECT_TRUE(unreadableRead(bomb, small));
    EXPECT_TRUE(unreadableRead(workbook(oneCell, stringsXml(QByteArray(2 << 20, ' '))), small));

    Limits few;
    few.rows = 2;
    few.sharedStrings = 2;
    few.cells = 20;
    // Reaching a limit is allowed and passing it is not: two rows read, three fail.
    EXPECT_EQ(read(workbook(sheetXml("<row/><row/>")), few).size(), 2);
    EXPECT_TRUE(unreadableRead(workbook(sheetXml("<row/><row/><row/>")), few));
    EXPECT_TRUE(unreadableRead(workbook(oneCell, stringsXml("<si/><si/><si/>")), few));
    // The cells that fill up a row count too. U is the 21st column, so this single cell makes 21
    // and passes the limit of 20, while S1 below makes 19.
    EXPECT_TRUE(unreadableRead(workbook(sheetXml(R"(<row><c r="U1"/></row>)")), few));
    EXPECT_EQ(read(workbook(sheetXml(R"(<row><c r="S1"/></row>)")), few).first().size(), 19);

    // Entities never grow the text: an undeclared one stops the parse, a declared chain is cut off.
    const QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\">"
                              "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                              "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                              "<worksheet><sheetData><row><c r=\"A1\"><v>&d;</v></c></row></sheetData></worksheet>";
    // Fully expanded, the entity would be 10 * 10 * 10 * 10 = 10000 characters. The brackets of
    // one row with one cell take four of the ten allowed here, so hardly any of that may get
    // through.
    EXPECT_LE(shownRows(read(workbook(laughs))).size(), 10u);
}

TEST(Spreadsheet, FilesOnDisk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keys.xlsx"));
    {
        // The inner block closes the file, which writes out its buffer before rows() opens the
        // same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(workbook(sheetXml(R"(<row><c r="A1" t="inlineStr"><is><t>KEY</t></is></c></row>)")));
    }
    EXPECT_EQ(shownRows(rows(path)), "([KEY])");
    Limits tiny;
    // Smaller than the package just written, so the same file that read well above is now refused
    // for its size.
    tiny.fileBytes = 100;
    EXPECT_THROW(rows(path, tiny), VaultError);
    // A directory and a missing file must fail with the same type of error as a bad package, not
    // come back as an empty list of rows.
    EXPECT_THROW(rows(dir.path()), VaultError);
    EXPECT_THROW(rows(dir.filePath(QStringLiteral("missing.xlsx"))), VaultError);
}
