#pragma once
// A short code shown as a row of tiles, one sunken tile per character that is not white space:
// a PIN under a one-time link, short codes among an item's fields.
#include <QWidget>

class DigitTiles : public QWidget {
    Q_OBJECT
public:
    explicit DigitTiles(const QString& code, qreal size = 22, QWidget* parent = nullptr);

    // Whether a text reads best as tiles: without its spaces, 3 to 12 characters that are all
    // digits (of any script), "#" or "*".
    static bool suits(const QString& text);

    // The characters shown, one per tile.
    const QString& shown() const { return m_shown; }

private:
    QString m_shown;
};
