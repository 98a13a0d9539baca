/*
 * Builds labels, fields, buttons, rows and columns as new widgets, and turns byte counts, dates
 * and failures into text. The builders return widgets without a parent, so the caller has to place
 * them in a window or delete them. A line edit goes through style(), which attaches a FieldLook
 * and calls paintField(); from then on the FieldLook calls paintField() again when the field's
 * look changes. Texts written in two languages go to VaultL::t(), English first.
 */
#include "app/views/UI.h"

#include "app/views/SymbolView.h"
#include "app/views/WrapLabel.h"
#include "core/VaultError.h"
#include "text/ShownText.h"
#include "text/VaultL.h"
#include "design/tokens/QNQtLook.h"
#include "design/surfaces/QNViews.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QTextDocument>
#include <cmath>
#include <limits>

namespace UI {

namespace {

// Whether a styled field was last painted dark (unset until its first paint).
constexpr const char* paintedLook = "qnFieldPaintedDark";

// Repaints a styled field when the kit tells it its appearance may have changed. It has its own
// meta-object, so that looking for it among the field's children never finds the field's own
// control or another helper instead.
class FieldLook : public QObject {
    Q_OBJECT
public:
    // Found again by name: without a meta-object of its own, findChild<FieldLook*> would take any
    // of the field's own helper objects for one.
    static inline const QString name = QStringLiteral("fieldLook");

    // The field is the parent, so the helper is deleted with it and needs no other owner.
    explicit FieldLook(QLineEdit* field)
        : QObject(field)
    {
        setObjectName(name);
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A field being destroyed still sends events (losing focus) from QWidget's destructor,
        // when it is no longer a line edit; those it lets pass.
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (!field)
            return false;
        const QEvent::Type type = event->type();
        // A look change or a new parent repaints at once. The other events that may bring a new
        // look repaint only when the recorded look differs from the present one, which spares
        // needless style sheet work.
        if (type == QNKit::lookChangedEvent() || type == QEvent::ParentChange
            || (QNKit::mayMeetNewLook(type) && field->property(paintedLook).isValid()
                && field->property(paintedLook).toBool() != (QN::effectiveLook(field) == QNLook::dark)))
            paintField(field);
        // The filter only watches; returning false lets the field handle the event itself.
        return false;
    }
};

QString css(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// Follows the interface's language rather than the system's locale, so that dates match the words
// around them.
QLocale interfaceLocale()
{
    return VaultL::isArabic() ? QLocale(QLocale::Arabic, QLocale::Egypt)
                              : QLocale(QLocale::English, QLocale::UnitedStates);
}

// A number with at most `decimals` places and no trailing zeros, in Latin digits: the text pair
// shapes them for Arabic.
QString number(double value, int decimals)
{
    // With two decimals 1.5 becomes "1.50" and then "1.5", and 2 becomes "2.00" and then "2". With
    // none, 500 has no point, so its own zeros stay.
    QString text = QLocale::c().toString(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace

WrapLabel* label(const QString& text, QNType::Role size, QFont::Weight weight, const QNColor& color, int)
{
    auto* made = new WrapLabel(text, QNType::font(size, weight), color);
    wrap(made, false);
    return made;
}

WrapLabel* label(const QString& text, qreal size, QFont::Weight weight, const QNColor& color, int lines)
{
    return label(text, roleOnScale(size), weight, color, lines);
}

void wrap(WrapLabel* label, bool byCharacter)
{
    label->setWrapsByCharacter(byCharacter);
}

QLabel* overline(const QString& text)
{
    const QNStyledText styled = QNType::overlineText(text, QN::text3());
    return new QNLabel(styled.text, styled.font, styled.color);
}

// Each bound belongs to the step above it: 12.4 is a footnote, 12.5 already body. The tests run
// upwards, so the first one that holds decides.
QNType::Role roleOnScale(qreal size)
{
    using R = QNType::Role;
    if (size < 11.75)
        return R::caption;
    if (size < 12.5)
        return R::footnote;
    if (size < 14.25)
        return R::body;
    if (size < 16)
        return R::callout;
    if (size < 19.5)
        return R::headline;
    if (size < 27)
        return R::title;
    return R::largeTitle;
}

qreal onScale(qreal size)
{
    return QNType::rawValue(roleOnScale(size));
}

QLineEdit* field(const QString& placeholder, bool secure, const QString& value)
{
    auto* made = new QLineEdit;
    if (secure)
        made->setEchoMode(QLineEdit::Password);
    made->setPlaceholderText(placeholder);
    // The placeholder goes once something is typed; a screen reader keeps the field's name.
    made->setAccessibleName(placeholder);
    // A line edit keeps 32,767 characters unless told: a longer value (an import's) would be cut
    // short, and saved so.
    made->setMaxLength(std::numeric_limits<int>::max());
    // Set after the limit is raised, because a line edit cuts text to the limit in force at that
    // moment.
    made->setText(value);
    style(made);
    return made;
}

void style(QLineEdit* field)
{
    field->setFont(QNType::body());
    field->setFrame(false);
    // The style sheet in paintField() selects by this name; under another name the field would
    // lose its ground, border and padding.
    field->setObjectName(QStringLiteral("bigField"));
    field->setFixedHeight(36);
    // Styling a field twice must not leave two helpers on it, each repainting on the same event.
    if (!field->findChild<QObject*>(FieldLook::name, Qt::FindDirectChildrenOnly))
        new FieldLook(field);
    paintField(field);
}

void paintField(QLineEdit* field)
{
    // Recorded before the colours are set: the painting can itself send events to the FieldLook,
    // which then finds the look already matching.
    field->setProperty(paintedLook, QN::effectiveLook(field) == QNLook::dark);
    QNKit::underLook(field, [field] {
        QPalette pal = field->palette();
        pal.setColor(QPalette::PlaceholderText, QN::text3().resolved());
        pal.setColor(QPalette::Text, QN::text().resolved());
        field->setPalette(pal);
        // The style sheet draws the ground and border and switches the border on focus by itself.
        field->setStyleSheet(QStringLiteral("QLineEdit#bigField { background: %1; color: %2; border: 1px solid %3;"
                                            " border-radius: %5px; padding: 0px 16px; }"
                                            " QLineEdit#bigField:focus { border-color: %4; }")
                                 .arg(css(QN::sunken().resolved()), css(QN::text().resolved()),
                                     css(QN::line().resolved()), css(QN::accent().resolved()))
                                 .arg(QNRadius::control));
    });
}

QNButton* button(const QString& title, bool main, QNButton::Size size, std::function<void()> action)
{
    auto* made = new QNButton(title, main ? QNButton::Kind::primary : QNButton::Kind::secondary, size);
    // An empty action is not connected, since calling an empty function throws. The button is also
    // the connection's context, so the action is dropped together with it.
    if (action)
        QObject::connect(made, &QPushButton::clicked, made, [action = std::move(action)] { action(); });
    return made;
}

QNIconButton* iconButton(const QString& symbol, const QString& tip, std::function<void()> action)
{
    auto* made = new QNIconButton(symbol, tip);
    if (action)
        QObject::connect(made, &QPushButton::clicked, made, [action = std::move(action)] { action(); });
    return made;
}

QWidget* stack(const QList<QWidget*>& views, qreal spacing, bool vertical, std::optional<Qt::Alignment> align)
{
    auto* made = new QWidget;
    auto* layout = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, made);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(std::lround(spacing)));
    // An alignment makes the layout give a view its own preferred size across the stack instead of
    // stretching it.
    const Qt::Alignment alignment = align.value_or(vertical ? Qt::AlignLeading : Qt::AlignVCenter);
    for (QWidget* view : views)
        layout->addWidget(view, 0, alignment);
    return made;
}

QWidget* leadingRow(const QList<QWidget*>& views, qreal spacing)
{
    auto* made = new QWidget;
    auto* layout = new QHBoxLayout(made);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(std::lround(spacing)));
    for (QWidget* view : views)
        layout->addWidget(view);
    // The stretch takes up the spare width that would otherwise be shared among the views.
    layout->addStretch(1);
    return made;
}

namespace {

// The first view pinned into a bare container creates the layout and settles the inset. Later ones
// join that layout below the earlier views, and their inset is not used.
void pinInto(QWidget* view, QWidget* container, qreal inset, bool hang)
{
    auto* layout = qobject_cast<QBoxLayout*>(container->layout());
    if (!layout) {
        layout = new QVBoxLayout(container);
        const int m = int(std::lround(inset));
        layout->setContentsMargins(m, m, m, m);
        layout->setSpacing(0);
    }
    layout->addWidget(view);
    // The stretch takes the spare height, so the view is not pulled down to the container's
    // bottom.
    if (hang)
        layout->addStretch(1);
}

} // namespace

void thinScrollBar(QScrollBar* bar)
{
    QN::styleScrollBar(bar);
}

void pin(QWidget* view, QWidget* container, qreal inset)
{
    pinInto(view, container, inset, false);
}

void pinTop(QWidget* view, QWidget* container, qreal inset)
{
    pinInto(view, container, inset, true);
}

SymbolView* symbol(const QString& name, qreal size, const QNColor& color)
{
    return new SymbolView(name, size, color);
}

QString bytes(qint64 count)
{
    // A negative count reads the same as an empty one.
    if (count <= 0)
        return QStringLiteral("0 KB");
    struct Unit {
        double size;
        int decimals;
        const char* en;
        const char* ar;
    };
    static const Unit units[] = {
        // One way of writing each unit across the application, as the storage card and the
        // Trash backup write gigabytes.
        {1e12, 2, "TB", "ت.ب."},
        {1e9, 2, "GB", "غ.ب."},
        {1e6, 1, "MB", "م.ب."},
        {1e3, 0, "KB", "ك.ب."},
    };
    // The units run from largest to smallest, so the first one reached is the right one: 1,536,000
    // passes TB and GB, stops at MB and reads "1.5 MB". 999 reaches none and is written in bytes
    // below.
    for (const Unit& unit : units) {
        if (double(count) >= unit.size) {
            const QString n = number(double(count) / unit.size, unit.decimals);
            return VaultL::t(
                n + QLatin1Char(' ') + QLatin1String(unit.en), n + QLatin1Char(' ') + QString::fromUtf8(unit.ar));
        }
    }
    const QString n = QString::number(count);
    return VaultL::t(
        n + (count == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes")), n + QStringLiteral(" بايت"));
}

QString usage(qint64 used, qint64 total)
{
    const QString all = bytes(total);
    if (used <= 0)
        return VaultL::t(QStringLiteral("Nothing stored yet · ") + all, QStringLiteral("لا شيء مخزّن بعد، ") + all);
    const QString part = bytes(used);
    return VaultL::t(part + QStringLiteral(" of ") + all, part + QStringLiteral(" من ") + all);
}

QString when(const QDateTime& date, const QDateTime& now)
{
    const QLocale locale = interfaceLocale();
    // Both moments are compared as local days. At two hours ahead of UTC, 22:30 UTC is 00:30 on
    // the next day and counts as that day.
    const QDateTime local = date.toLocalTime();
    if (local.date() == now.toLocalTime().date()) {
        const QString time = locale.toString(local.time(), QLocale::ShortFormat);
        return VaultL::t(QStringLiteral("Today, ") + time, QStringLiteral("اليوم، ") + time);
    }
    return locale.toString(
        local.date(), VaultL::isArabic() ? QStringLiteral("d MMM yyyy") : QStringLiteral("MMM d, yyyy"));
}

QString buttonText(QString text)
{
    // A doubled ampersand is drawn as a single one: "Q&A" is passed on as "Q&&A" and shows as
    // "Q&A".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString plainTip(const QString& text)
{
    // The conversion escapes markup characters, so "<b>" shows as typed, and the normal white
    // space mode lets long lines wrap.
    return Qt::convertFromPlainText(ShownText::bounded(text), Qt::WhiteSpaceNormal);
}

QString failure(const std::exception& error)
{
    // Casting the pointer gives null for any other exception, where casting a reference would
    // throw.
    const auto* vault = dynamic_cast<const VaultError*>(&error);
    return vault ? vault->shown() : QString::fromUtf8(error.what());
}

void say(const std::exception& error, QLabel* label)
{
    label->setText(failure(error));
    // A kit label takes the colour token itself. Another label gets the colour resolved under its
    // own look and written into its palette.
    if (auto* kit = qobject_cast<QNLabel*>(label)) {
        kit->setColor(QN::warnText());
    } else {
        QNKit::underLook(label, [label] {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, QN::warnText().resolved());
            label->setPalette(pal);
        });
    }
    // A status label may stay hidden until there is something to say.
    label->show();
}

QWidget* firstDescendant(QWidget* root, const std::function<bool(QWidget*)>& test)
{
    // The children include layouts and helper objects, which are skipped. A view is tested before
    // its own descendants, so the outermost match on a branch wins; null means that nothing
    // matched.
    for (QObject* child : root->children()) {
        auto* view = qobject_cast<QWidget*>(child);
        if (!view)
            continue;
        if (test(view))
            return view;
        if (QWidget* found = firstDescendant(view, test))
            return found;
    }
    return nullptr;
}

} // namespace UI

#include "UI.moc"
