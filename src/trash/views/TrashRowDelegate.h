#pragma once
// Draws one row of the Computer Trash place (a card with the kind's symbol, the name over the
// folder it came from, the size, when it went in the Trash, the days left and three buttons) and
// answers the pointer over it: presses, hover and tooltips. Nothing per row is a widget.
#include "core/records/VaultEntry.h"
#include "platform/Clock.h"

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <functional>

class TrashRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Part { none, icon, name, folder, size, when, days, working, putBack, download, deleteNow };

    struct Context {
        std::function<bool(const QUuid&)> busy;
        Clock clock;
        std::function<int()> days; // how long backups are kept
    };

    static constexpr int rowHeight = 62;
    static constexpr int footerHeight = 36;

    explicit TrashRowDelegate(Context context, QObject* parent = nullptr);

    // Where a part lies in a row's rectangle, mirrored for right to left.
    static QRect partRect(Part part, const QRect& row, Qt::LayoutDirection direction);
    static Part partAt(const QPoint& point, const QRect& row, Qt::LayoutDirection direction);
    static bool isButton(Part part)
    {
        return part == Part::putBack || part == Part::download || part == Part::deleteNow;
    }
    // A row's tooltip for a part; empty where there is none.
    QString tip(const VaultEntry& entry, Part part) const;
    int daysLeft(const VaultEntry& entry) const;

    // The button under the pointer, drawn lit.
    void setHover(const QPersistentModelIndex& index, Part part);
    // The turn of the working indicator, in degrees.
    void setTurn(int degrees) { m_turn = degrees; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

Q_SIGNALS:
    void pressed(const QUuid& id, TrashRowDelegate::Part part);

private:
    Context m_context;
    QPersistentModelIndex m_hoverIndex;
    Part m_hover = Part::none;
    int m_turn = 0;
};
