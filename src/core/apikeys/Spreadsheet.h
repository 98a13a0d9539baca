#pragma once
// The first worksheet of an Excel workbook (.xlsx) as rows of cell texts, for the API-key import.
// Only two parts of the package are read, by their exact names ("xl/worksheets/sheet1.xml" and
// "xl/sharedStrings.xml"); styles, formulas, number formats and other sheets are passed over.
//
// The package is unpacked in this process with libarchive and parsed with QXmlStreamReader, which
// resolves no external entity. A workbook comes from outside, so every size is bounded: the file,
// each part as it is unpacked (counted while reading, so a zip bomb stops early), the rows, the
// shared strings and the cells of the whole sheet. Past a bound the read fails with the same text
// as any unreadable workbook; columns past XFD are dropped.
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

class QXmlStreamAttributes;

namespace Spreadsheet {

struct Limits {
    qint64 fileBytes = qint64(50) << 20;
    qint64 partBytes = qint64(64) << 20;
    int columns = 16384; // A to XFD
    int rows = 200000;
    int sharedStrings = 1000000;
    // Every text the rows hold, the empty ones that fill skipped columns included: a sheet of one
    // cell at XFD on each row would otherwise make billions of them.
    qint64 cells = 5000000;
};

// The rows of the first worksheet of the workbook at `path`. Throws VaultError::server(0,
// unreadable()) when the file is not a regular file, is too big, is no zip package, has no first
// worksheet part, or passes a limit.
QList<QStringList> rows(const QString& path, const Limits& limits = {});
// The same over a package already in memory.
QList<QStringList> read(const QByteArray& package, const Limits& limits = {});

// "That spreadsheet couldn't be read." in the interface language.
QString unreadable();

// The shared-strings part's reader: each "si" is the concatenation of the "t" texts inside it.
struct SharedStrings {
    QStringList list;
    QString current;
    bool inText = false;

    void start(QStringView name);
    void characters(QStringView text);
    void end(QStringView name);
};

// The worksheet's reader: a row per "row" element, each cell's text at its column.
struct SheetCells {
    QList<QStringList> rows;
    QStringList row;
    QStringList strings;
    int column = -1;
    QString type;
    QString value;
    bool inValue = false;
    bool inRow = false;
    Limits limits;
    qint64 cells = 0;
    bool overLimit = false;

    void start(QStringView name, const QXmlStreamAttributes& attributes);
    void characters(QStringView text);
    void end(QStringView name);

    // The zero-based column of a reference's letters read in base 26 (A is 0, Z 25, AA 26); -1
    // for none. Counting stops past XFD, so a reference of many letters gives a large number,
    // never an overflow.
    static int columnIndex(QStringView letters);
};

} // namespace Spreadsheet
