#pragma once
// The square that stands for an item: its brand logo, its website's icon, up to two letters of its
// title, or a symbol.
#include "app/views/TilePicture.h"
#include "core/records/VaultRecord.h"
#include "design/surfaces/QNKitView.h"

#include <QPixmap>
#include <functional>
#include <optional>

class QLabel;
class SymbolView;

class InitialTile : public QNKitView<QWidget> {
    Q_OBJECT
public:
    // Shows `image` when given (filling the tile when `filled`, else at 0.8 of it), else `symbol`
    // when given, else `letters`.
    explicit InitialTile(const QString& letters, const std::optional<QString>& symbol = std::nullopt,
        const std::optional<QPixmap>& image = std::nullopt, qreal side = 26, bool filled = false,
        QWidget* parent = nullptr);

    // What an item offers for its tile; the record layer fills it in (logo and site icon come from
    // the item-detail code, the symbol and kind name from the record's kind).
    struct Source {
        QString title;
        QString kindName; // the kind's name in the interface language
        QString symbol; // the kind's symbol
        std::optional<QPixmap> logo;
        std::optional<QPixmap> siteIcon;
        std::optional<QString> logoName;
    };
    // The tile for an item, already described: its logo, else its site icon, else its initials,
    // else its symbol.
    static InitialTile* forItem(const Source& item, qreal side = 26, QWidget* parent = nullptr);
    using Picture = TilePicture;
    using Pictures = std::function<std::optional<Picture>(const VaultRecord& record, qreal side)>;
    // Where records' pictures come from, filled by the folder that draws logos; empty, every
    // record shows its letters or symbol.
    static Pictures& pictures();
    // The same for a record: the picture given, else the one pictures() finds, else its title's
    // letters, else its kind's symbol; described by the brand's name where a brand stands for it.
    static InitialTile* forRecord(const VaultRecord& record, qreal side = 26,
        const std::optional<Picture>& picture = std::nullopt, QWidget* parent = nullptr);
    // What a caller's own source of pictures answered for a record, none included: the tile shows
    // that, and pictures() is not asked the same again.
    struct Asked {
        std::optional<Picture> picture;
    };
    static InitialTile* forRecord(const VaultRecord& record, qreal side, const Asked& asked, QWidget* parent = nullptr);
    // Shows another item or record, as a tile made for it by forItem or forRecord would, at this
    // tile's side.
    void showItem(const Source& item);
    void showRecord(const VaultRecord& record, const std::optional<Picture>& picture = std::nullopt);
    void showRecord(const VaultRecord& record, const Asked& asked);
    // Takes another side, as a tile made at it would have; what it shows is fitted to it by the
    // next showItem or showRecord.
    void setSide(qreal side);

    // The initials of a title: the first two capitals of its first word; else, for a first word of
    // at most two characters followed by another word, the first character of each; else the
    // first two characters of the first word; upper-cased. Words are split at anything that is not
    // a letter or digit; a title without any gives the empty text.
    static QString letters(const QString& title);

    bool isLit() const { return m_lit; }
    void setLit(bool lit);
    bool isHeader() const { return m_header; }
    void setHeader(bool header);
    // The tile's tooltip and accessible description.
    void describe(const QString& text);

    qreal side() const { return m_side; }
    QString shownLetters() const;
    bool showsLetters() const;
    QColor foreground() const { return m_foreground; }
    QNLayerStyle layerStyle() const { return m_style; }

protected:
    void paintStep() override;
    void paintEvent(QPaintEvent*) override;

private:
    void fitTo(qreal side);
    void showImage(const QPixmap& image);

    QLabel* m_letters;
    SymbolView* m_symbol;
    qreal m_side;
    bool m_lit = false;
    bool m_picture = false;
    bool m_filled = false;
    bool m_header = false;
    QColor m_foreground;
    QNLayerStyle m_style;
};
