/*
 * Shows the cloud space as a card whose contents are torn down and built again from the overview
 * on each change signal. StorageCard::rebuild turns the usage into one StoragePlace, which feeds
 * the headline figures, the StorageBar and the legend, then adds the backup line and the row
 * leading to the files app. In the bar, segmentsEnd is the one place where widths are worked out,
 * so the painted segments, the tooltips and the start of the free part agree. The opening fill is
 * governed by a flag shared by all bars of the process, since every rebuild makes a new bar.
 */
#include "dashboard/StorageCard.h"

#include "app/views/SymbolView.h"
#include "app/views/UI.h"
#include "app/views/UsageBar.h"
#include "app/views/WrapLabel.h"
#include "text/VaultL.h"
#include "design/tokens/AppLogo.h"
#include "design/windows/OffScreen.h"
#include "design/controls/QNButton.h"
#include "design/messages/QNAnnounce.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/QNSurface.h"
#include "platform_gui/WebPages.h"

#include "dashboard/DashboardView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolTip>
#include <cmath>
#include <QVBoxLayout>

namespace {
using L = QLatin1String;

// Both the bar and the legend rows take their tooltip from here. The share is added only for a
// counted segment of a place with a total; a note, where there is one, comes last as its own
// sentence. The separators are passed in both languages because Arabic uses its own comma.
QString tip(const StorageSegment& s, const StoragePlace& place)
{
    QString text = VaultL::t(s.name + L(": ") + StorageText::gb(s.bytes) + L(", ") + StorageText::exact(s.bytes),
        s.name + L(": ") + StorageText::gb(s.bytes) + QStringLiteral("، ") + StorageText::exact(s.bytes));
    if (s.counted && place.total)
        text += VaultL::t(L(", ") + StorageText::percent(s.bytes, *place.total) + L(" of ") + StorageText::gb(*place.total),
            QStringLiteral("، ") + StorageText::percent(s.bytes, *place.total) + QStringLiteral(" من ")
                + StorageText::gb(*place.total));
    if (s.note)
        text += L(". ") + *s.note;
    return text;
}

// The small colour square in front of a legend row. Without a slot it takes line2, the colour the
// bar paints as its background, so the legend's free row matches the unfilled part of the bar. The
// colour is resolved at paint time, so a changed look needs only a repaint.
class Swatch : public QNKitView<QWidget> {
public:
    explicit Swatch(std::optional<int> slot)
        : m_slot(slot)
    {
        setFixedSize(10, 10);
        ready();
    }

protected:
    void paintStep() override { }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush((m_slot ? StorageColor::slot(*m_slot) : QN::line2()).resolve(look()));
        p.drawRoundedRect(QRectF(rect()), 3, 3);
    }

private:
    std::optional<int> m_slot;
};

} // namespace

namespace StorageColor {
QNColor slot(int slot)
{
    static const std::pair<quint32, quint32> colours[] = {{0x2A78D6, 0x3987E5}, {0xEB6834, 0xD95926},
        {0x1BAF7A, 0x199E70}, {0xEDA100, 0xC98500}, {0xE87BA4, 0xD55181}, {0x008300, 0x008300},
        {0x6250D6, 0x9085E9}, {0xE34948, 0xE66767}};
    // The clamp keeps the index inside the eight pairs: slot 9 takes the last pair and slot -1 the
    // first. The upper bound has to follow the table if pairs are added or removed.
    const auto& [light, dark] = colours[std::clamp(slot, 0, 7)];
    return QN::either(QN::rgb(light), QN::rgb(dark));
}
} // namespace StorageColor

namespace {

// A function-local static, so there is one flag for the whole process. It is returned by reference
// because showEvent sets it and resetFillForTesting clears it.
bool& filledOnce()
{
    static bool filled = false;
    return filled;
}

// The segments the bar counts against, and the total they are measured by.
qint64 reference(const StoragePlace& place)
{
    // Without a total, the counted segments are measured against their own sum, so together they
    // stand for the whole width. Segments that are not counted or hold no bytes are left out here
    // just as in segmentsEnd; the two conditions must stay alike or the shares no longer add up.
    qint64 total = 0;
    if (place.total)
        total = *place.total;
    else
        for (const StorageSegment& s : place.segments)
            if (s.counted && s.bytes > 0)
                total += s.bytes;
    // The floor of 1 keeps segmentsEnd from dividing by zero when the total is 0 or nothing is
    // counted.
    return std::max<qint64>(total, 1);
}

// The end of the last segment's advance, gap included, in left-to-right terms.
qreal segmentsEnd(const StoragePlace& place, qreal width, QList<std::pair<QRectF, StorageSegment>>* rects, qreal height)
{
    // Take a width of 300, a total of 1000 and segments of 500 and 1. The first covers 0 to 150,
    // and the second starts at 153 after the gap. Its share of 0.3 is raised to 3, so it ends at
    // 156, and the function returns 159.
    const double total = double(reference(place));
    qreal x = 0;
    for (const StorageSegment& s : place.segments) {
        if (!s.counted || s.bytes <= 0)
            continue;
        const qreal advance = std::max<qreal>(width * double(s.bytes) / total, 3);
        // Gaps and raised widths can push the sum past the bar, so what is drawn is cut at the
        // right edge. Two equal segments without a total on a width of 300 give 0 to 150 and 153
        // to 300, the second being 147 wide instead of 150.
        const qreal drawn = std::min(advance, std::max<qreal>(width - x, 0));
        if (drawn > 0 && rects)
            rects->append({QRectF(x, 0, drawn, height), s});
        // This adds the uncut advance, even for a segment that found no room, so the result may
        // exceed the width. freeStart relies on that to tell that nothing is left for the free
        // part.
        x += advance + StorageBar::gap;
    }
    return x;
}

QString freeTip(qint64 free)
{
    return VaultL::t(L("Free: ") + StorageText::gb(free) + L(" (") + StorageText::exact(free) + L(")"),
        QStringLiteral("متاحة: ") + StorageText::gb(free) + L(" (") + StorageText::exact(free) + L(")"));
}

} // namespace

// The bar keeps its own place and has no way to change it later; new figures mean a new bar, which
// is what StorageCard::rebuild makes.
StorageBar::StorageBar(StoragePlace place, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_place(std::move(place))
{
    setFixedHeight(barHeight);
    setMinimumWidth(60);
    // One image to assistive technology, naming every space with its size, counted or not.
    QNAccessibility::setRole(this, QAccessible::Graphic);
    QStringList spaces;
    for (const StorageSegment& s : m_place.segments)
        spaces << s.name + L(" ") + StorageText::gb(s.bytes);
    setAccessibleName(spaces.join(VaultL::t(L(", "), QStringLiteral("، "))));
    ready();
}

StorageBar::~StorageBar() = default;

void StorageBar::resetFillForTesting()
{
    filledOnce() = false;
}

QList<std::pair<QRectF, StorageSegment>> StorageBar::layout(const StoragePlace& place, qreal width, qreal height)
{
    QList<std::pair<QRectF, StorageSegment>> out;
    segmentsEnd(place, width, &out, height);
    return out;
}

std::optional<qreal> StorageBar::freeStart(const StoragePlace& place, qreal width)
{
    if (!place.free())
        return std::nullopt;
    // The end already includes the gap after the last segment, so the free part begins 3 points
    // beyond it. When the end falls exactly on the right edge there is no free part either.
    // Passing no list makes segmentsEnd only measure, and the height then plays no part.
    const qreal x = segmentsEnd(place, width, nullptr, 0);
    if (width <= x)
        return std::nullopt;
    return x;
}

void StorageBar::showEvent(QShowEvent* event)
{
    QNKitView<QWidget>::showEvent(event);
    if (m_revealed)
        return;
    // Set before the checks below, so only the first show of a bar can start the fill. A bar that
    // was drawn full at first does not start filling when it is hidden and shown again.
    m_revealed = true;
    // A still or off-screen show returns before the shared flag is set, so it does not use up the
    // one fill; a later bar can still play it.
    if (QNMotion::isStill() || OffScreen::on() || filledOnce())
        return;
    filledOnce() = true;
    m_reveal = 0;
    // The timer's lambda holds a share of the clock, which therefore lives as long as the
    // connection, well after this method has returned.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    m_filling = new QTimer(this);
    m_filling->setInterval(1000 / 60);
    connect(m_filling, &QTimer::timeout, this, [this, clock] {
        // Progress comes from elapsed time and not from a count of ticks, so late or dropped ticks
        // do not lengthen the fill. The cubic curve starts fast and slows down: after 0.35 of the
        // 0.7 seconds t is 0.5 and the revealed share is 1 - 0.125 = 0.875.
        const double t = std::min(1.0, clock->elapsed() / 1000.0 / fillTime);
        m_reveal = 1 - std::pow(1 - t, 3);
        update();
        if (t >= 1) {
            m_filling->stop();
            // The timer is the sender of the signal being handled, so it is deleted later and not
            // on the spot. If the bar goes away in mid-fill, the timer goes with it as its child.
            m_filling->deleteLater();
            m_filling = nullptr;
        }
    });
    m_filling->start();
}

void StorageBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The segments are laid out in left-to-right terms, so mirroring must be in place on the
    // painter before anything is drawn. tipAt does the matching flip on the pointer's position.
    mirrorForReading(p, this);
    const QNLook lk = look();
    // The background spans the full width from the first frame and shows through as the gaps and
    // the free part; only the segments wait for the fill.
    p.setBrush(QN::line2().resolve(lk));
    p.drawRoundedRect(QRectF(rect()), 5, 5);
    const qreal limit = width() * m_reveal;
    for (auto [r, s] : layout(m_place, width(), height())) {
        // During the fill, segments starting beyond the limit are skipped and the one crossing it
        // is cut there. With a limit of 100, a segment from 0 to 150 is drawn 100 wide. The
        // rectangle is a copy, so cutting it leaves the layout as it was.
        if (r.left() >= limit)
            continue;
        r.setWidth(std::min(r.width(), limit - r.left()));
        // Half the width caps the corner radius, so a segment 3 wide gets 1.5 and not 5.
        const qreal radius = std::min<qreal>(r.width() / 2, 5);
        p.setBrush(StorageColor::slot(s.slot).resolve(lk));
        p.drawRoundedRect(r, radius, radius);
    }
}

QString StorageBar::tipAt(QPointF at) const
{
    // The position is flipped for right-to-left reading: on a bar 300 wide, 10 becomes 290. The
    // full layout is searched even while the fill is playing. A point in a gap belongs to no
    // segment and, lying before the free part, gets the place's name.
    qreal x = at.x();
    if (layoutDirection() == Qt::RightToLeft)
        x = width() - x;
    for (const auto& [r, s] : layout(m_place, width(), height()))
        if (x >= r.left() && x <= r.right())
            return tip(s, m_place);
    // freeStart has a value only if free() has one, which is why the figure can be read here
    // without another check.
    if (const auto start = freeStart(m_place, width()); start && x >= *start)
        return freeTip(*m_place.free());
    return m_place.name;
}

bool StorageBar::event(QEvent* event)
{
    // The text depends on where the pointer is, so one fixed tooltip for the widget would not do;
    // the event is answered here and ends here.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), tipAt(help->pos()), this);
        return true;
    }
    return QNKitView<QWidget>::event(event);
}

// The overview is held by reference and must outlive the card. The signal is connected before
// start, so a change announced during start already reaches rebuild, and the first rebuild fills
// the card with whatever the overview holds at that moment.
StorageCard::StorageCard(StorageOverview& overview, std::function<bool()> filesInstalled, QWidget* parent)
    : Card(QN::panel(), QNRadius::card, parent)
    , m_overview(overview)
    , m_filesInstalled(std::move(filesInstalled))
    , m_stack(new QVBoxLayout(this))
{
    m_stack->setContentsMargins(int(QNSpace::l), int(QNSpace::l), int(QNSpace::l), int(QNSpace::l));
    m_stack->setSpacing(int(QNSpace::m));
    connect(&m_overview, &StorageOverview::VaultStorageChanged, this, &StorageCard::rebuild);
    rebuild();
    m_overview.start();
}

void StorageCard::rebuild()
{
    // Deleting a layout item does not delete its widget, so both are dealt with. The widget is
    // hidden at once because deleteLater waits for the event loop, and until then the old contents
    // would show among the new.
    while (QLayoutItem* item = m_stack->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_stack->addWidget(UI::label(VaultL::t(L("Storage"), QStringLiteral("المساحة")), QNType::Role::callout, QFont::DemiBold));
    const auto& sources = m_overview.sources();
    // The usage source may be unset, which counts as having no usage yet. The card then shows a
    // hint in place of the figures, while the backup line and the files row below still appear.
    const std::optional<VaultUsage> usage = sources.usage ? sources.usage() : std::nullopt;
    if (!usage) {
        m_stack->addWidget(UI::label(VaultL::t(L("Your Quenor Cloud space shows here once your Rariv has loaded."),
                                         QStringLiteral("تظهر مساحة Quenor Cloud هنا بعد تحميل خزنتك.")),
            QNType::Role::footnote, QFont::Normal, QN::text2(), 2));
    } else {
        const StoragePlace place = CloudStorage::place(*usage);
        auto* box = new Card(QN::sunken(), QNRadius::small);
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(int(QNSpace::m), int(QNSpace::m), int(QNSpace::m), int(QNSpace::m));
        col->setSpacing(int(QNSpace::s));
        QString used = place.total ? VaultL::t(StorageText::gb(place.used) + L(" of ") + StorageText::gb(*place.total) + L(" used"),
                                         StorageText::gb(place.used) + QStringLiteral(" مستخدمة من ")
                                             + StorageText::gb(*place.total))
                                   : VaultL::t(StorageText::gb(place.used) + L(" used"),
                                         StorageText::gb(place.used) + QStringLiteral(" مستخدمة"));
        QList<QWidget*> head {AppLogo::view(QStringLiteral("vault"), 28),
            UI::label(place.name, QNType::Role::body, QFont::DemiBold), UI::label(used, QNType::Role::footnote, QFont::Normal, QN::text2())};
        auto* headRow = UI::stack(head, QNSpace::s, false);
        col->addWidget(headRow);
        if (place.free())
            col->addWidget(UI::label(VaultL::t(StorageText::gb(*place.free()) + L(" free"),
                                         StorageText::gb(*place.free()) + QStringLiteral(" متاحة")),
                QNType::Role::caption, QFont::Normal, QN::text3()));
        col->addWidget(new StorageBar(place));
        // The legend: three columns, filled row by row.
        auto* legend = new QWidget;
        auto* grid = new QGridLayout(legend);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(int(QNSpace::l));
        grid->setVerticalSpacing(6);
        int i = 0;
        auto addRow = [&](std::optional<int> slot, const QString& name, const QString& value, const QString& tipText) {
            auto* row = UI::stack({new Swatch(slot), UI::label(name, QNType::Role::caption, QFont::Medium),
                                      UI::label(value, QNType::Role::caption, QFont::Normal, QN::text2())},
                6, false);
            row->setToolTip(tipText);
            // Swatch has no Q_OBJECT, so findChildren cannot look for it by its own type; the cast
            // picks it out of all child widgets.
            for (QWidget* part : row->findChildren<QWidget*>())
                if (dynamic_cast<Swatch*>(part))
                    part->setToolTip(tipText);
            // The running index gives the cell: entry 4, the fifth, lands in row 1, column 1. The
            // free row shares the counter and so follows straight after the last segment.
            grid->addWidget(row, i / 3, i % 3, Qt::AlignLeading | Qt::AlignTop);
            ++i;
        };
        // Each space's size with its share of the allowance, or its note where it isn't counted.
        for (const StorageSegment& s : place.segments) {
            QString value = StorageText::gb(s.bytes);
            if (s.counted && place.total)
                value += VaultL::dot() + StorageText::percent(s.bytes, *place.total);
            else if (s.note)
                value += VaultL::dot() + *s.note;
            addRow(s.slot, s.name, value, tip(s, place));
        }
        // The share reads the total without a check, so a free figure must come only with a place
        // that has a total. No slot is passed, which gives the swatch the bar's background colour.
        if (const auto free = place.free())
            addRow(std::nullopt, VaultL::t(L("Free"), QStringLiteral("متاحة")),
                StorageText::gb(*free) + VaultL::dot() + StorageText::percent(*free, *place.total),
                VaultL::t(L("Free: ") + StorageText::gb(*free) + L(", ") + StorageText::exact(*free),
                    QStringLiteral("متاحة: ") + StorageText::gb(*free) + QStringLiteral("، ") + StorageText::exact(*free)));
        col->addWidget(legend);
        if (place.note)
            col->addWidget(UI::label(*place.note, QNType::Role::caption, QFont::Normal, QN::text3()));
        m_stack->addWidget(box);
    }
    // The line is left out while no number is known. After a failed request the last number stays
    // on show, with words saying that it is not fresh.
    if (const std::optional<int> repos = m_overview.repos()) {
        QString line = backupLine(*repos);
        if (m_overview.lastFailed())
            line += VaultL::t(L(" (last known; the server did not answer just now)"),
                QStringLiteral(" (آخر رقم معروف؛ لم يُجب الخادم للتو)"));
        m_stack->addWidget(UI::label(line, QNType::Role::footnote, QFont::Normal, QN::text2(), 2));
    }
    // The row is built again with the rest, so each rebuild asks afresh whether the files app is
    // installed.
    m_stack->addWidget(filesRow());
}

QWidget* StorageCard::filesRow()
{
    // An unset callback counts as not installed. This answer settles only the wording and the
    // icon; openFiles asks again on the click, so an app installed in the meantime is opened even
    // though the button still offers to get it.
    const bool installed = m_filesInstalled && m_filesInstalled();
    auto* open = new QNButton(installed ? VaultL::t(L("Open Storage in Quenor Morrel"), QStringLiteral("افتح المساحة في Quenor Morrel"))
                                        : VaultL::t(L("Get Quenor Morrel"), QStringLiteral("احصل على Quenor Morrel")),
        QNButton::Kind::secondary, QNButton::Size::small,
        installed ? QStringLiteral("arrow.up.forward.app") : QStringLiteral("arrow.down.circle"));
    open->setObjectName(QStringLiteral("openFiles"));
    open->setToolTip(installed
            ? VaultL::t(L("See this computer's disks and your drives in Quenor Morrel"),
                  QStringLiteral("اطّلع على أقراص هذا الحاسوب وأقراصك السحابية في Quenor Morrel"))
            : VaultL::t(L("Quenor Morrel shows this computer's disks and your drives"),
                  QStringLiteral("يعرض Quenor Morrel أقراص هذا الحاسوب وأقراصك السحابية")));
    connect(open, &QPushButton::clicked, this, &StorageCard::openFiles);
    auto* words = UI::stack({UI::label(VaultL::t(L("This computer and your drives"), QStringLiteral("هذا الحاسوب وأقراصك")),
                                 QNType::Role::body, QFont::DemiBold),
                                UI::label(VaultL::t(L("Disks, Google Drive, OneDrive and Dropbox are in Quenor Morrel."),
                                              QStringLiteral("الأقراص وGoogle Drive وOneDrive وDropbox موجودة في Quenor Morrel.")),
                                    QNType::Role::footnote, QFont::Normal, QN::text2(), 2)},
        2);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(QNSpace::m));
    row->addWidget(AppLogo::view(QStringLiteral("kadle"), 28));
    row->addWidget(words, 1);
    row->addWidget(open);
    auto* box = new Card(QN::sunken(), QNRadius::small);
    auto* inner = new QWidget;
    inner->setLayout(row);
    UI::pin(inner, box, QNSpace::m);
    return box;
}

void StorageCard::openFiles()
{
    // Off-screen runs must not start a browser or another app.
    if (OffScreen::on())
        return;
    // The desktop hands the link to the files app when one takes its scheme; else the store page.
    if (m_filesInstalled && m_filesInstalled())
        WebPages::open(filesStorage());
    else
        WebPages::open(QuenorFamily::storeLink(QStringLiteral("kadle")));
}

QUrl StorageCard::filesStorage()
{
    return QUrl(QStringLiteral("quenor-kadle://storage"));
}

QString StorageCard::backupLine(int repos)
{
    // The Arabic forms are one, two, the plural and the singular used after larger numbers. The
    // form for two is in the case that the preposition before it in the sentence calls for, so it
    // does not suit every other sentence.
    const QString projects = VaultL::count(repos, L("project"), L("projects"),
        {QStringLiteral("مشروع واحد"), QStringLiteral("مشروعين"), QStringLiteral("مشاريع"), QStringLiteral("مشروعاً")});
    return VaultL::t(L("Quenor Drisk keeps ") + projects + L(" backed up in this space."),
        QStringLiteral("يحتفظ Quenor Drisk بنسخ احتياطية من ") + projects + QStringLiteral(" في هذه المساحة."));
}
