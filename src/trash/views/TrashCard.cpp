/*
 * Shows the Trash backup's state as a card and hands presses on to the controller. The constructor
 * builds the widgets once, fills them through update and redraws at the controller's changed
 * notice; the card keeps no figures of its own about the run. update takes the state line from the
 * phase, then settles which parts are visible, and writes the numbers while a run is working or
 * paused part-way. A press on the card and one on Open both end in onOpen.
 */
#include "trash/views/TrashCard.h"

#include "app/views/IconTile.h"
#include "app/views/UI.h"
#include "app/views/UsageBar.h"
#include "app/views/WrapLabel.h"
#include "design/controls/QNButton.h"
#include "design/display/QNOrbLoader.h"
#include "text/VaultL.h"
#include "trash/control/TrashBackupControl.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

using VaultL::lt;

} // namespace

TrashCard::TrashCard(QWidget* parent)
    : TrashCard(TrashBackupControl::shared(), Clock(), parent)
{ }

TrashCard::TrashCard(TrashBackupControl& controller, Clock clock, QWidget* parent)
    : LiftCard(parent)
    , m_controller(controller)
    , m_clock(std::move(clock))
{
    const QString title = lt("Computer Trash backup", "النسخ الاحتياطي لمهملات الحاسوب");
    m_title = UI::label(title, QNType::Role::body, QFont::DemiBold);
    m_state = UI::label({}, QNType::Role::footnote, QFont::Medium, QN::text2(), 2);
    m_percent = new WrapLabel({}, QNType::number(QNType::Role::title, QFont::DemiBold), QN::text());
    m_items = UI::label({}, QNType::Role::footnote, QFont::Normal, QN::text2(), 2);
    m_freed = UI::label({}, QNType::Role::footnote, QFont::Normal, QN::text2(), 2);
    m_speed = UI::label({}, QNType::Role::footnote, QFont::Normal, QN::text2(), 2);
    m_current = UI::label({}, QNType::Role::footnote, QFont::Normal, QN::text3(), 3);
    UI::wrap(m_current, true);

    m_bar = new UsageBar;
    m_bar->setProgress(true);
    m_bar->setFixedHeight(8);
    m_bar->setToolTip(lt("How much of the Trash is backed up, by size", "مقدار ما نُسخ من سلة المهملات، حسب الحجم"));
    m_loader = new QNOrbLoader(22, QNOrbLoader::Mode::progress);
    m_loader->setFixedSize(22, 22);
    m_loader->setToolTip(lt("Backing up", "جارٍ النسخ الاحتياطي"));
    auto* tile = new IconTile(QStringLiteral("trash.square"), 34);
    tile->setToolTip(title);

    m_pauseButton = new QNButton(lt("Pause", "إيقاف مؤقت"), QNButton::Kind::secondary, QNButton::Size::small);
    connect(m_pauseButton, &QAbstractButton::clicked, this, &TrashCard::pauseOrResume);
    m_nowButton = new QNButton(
        lt("Back up Trash now", "انسخ سلة المهملات الآن"), QNButton::Kind::primary, QNButton::Size::small);
    m_nowButton->setToolTip(lt("Back up what's in the Trash now, and empty what's checked",
        "انسخ ما في سلة المهملات احتياطياً الآن، وأفرغ ما فُحص"));
    connect(m_nowButton, &QAbstractButton::clicked, this, [this] { m_controller.backUpNow(); });
    m_openButton = new QNButton(
        lt("Open Computer Trash", "افتح مهملات الحاسوب"), QNButton::Kind::secondary, QNButton::Size::small);
    m_openButton->setToolTip(
        lt("See what's backed up from this computer's Trash", "اطّلع على ما نُسخ احتياطياً من سلة مهملات هذا الحاسوب"));
    // onOpen is looked up at the press rather than now, because the owner sets it after the card
    // is made.
    connect(m_openButton, &QAbstractButton::clicked, this, [this] {
        if (onOpen)
            onOpen();
    });

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(tile, 0, Qt::AlignVCenter);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(m_title);
    words->addWidget(m_state);
    header->addLayout(words, 1);
    header->addWidget(m_pauseButton, 0, Qt::AlignVCenter);
    header->addWidget(m_nowButton, 0, Qt::AlignVCenter);
    header->addWidget(m_openButton, 0, Qt::AlignVCenter);

    // One widget holds the bar, the numbers and the current item, so update can hide them together
    // and the layout closes the gap.
    m_detail = new QWidget;
    auto* detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(int(QNSpace::s));
    auto* progressRow = new QHBoxLayout;
    progressRow->setSpacing(10);
    progressRow->addWidget(m_loader, 0, Qt::AlignVCenter);
    progressRow->addWidget(m_bar, 1, Qt::AlignVCenter);
    detail->addLayout(progressRow);
    auto* numbers = new QHBoxLayout;
    numbers->setSpacing(14);
    numbers->addWidget(m_percent, 0, Qt::AlignVCenter);
    auto* counts = new QVBoxLayout;
    counts->setSpacing(2);
    counts->addWidget(m_items);
    counts->addWidget(m_freed);
    numbers->addLayout(counts);
    numbers->addStretch(1);
    numbers->addWidget(m_speed, 0, Qt::AlignVCenter);
    detail->addLayout(numbers);
    detail->addWidget(m_current);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(int(QNSpace::l), int(QNSpace::l), int(QNSpace::l), int(QNSpace::l));
    outer->setSpacing(int(QNSpace::m));
    outer->addLayout(header);
    outer->addWidget(m_detail);

    setToolTip(lt("Open the Computer Trash place", "افتح مهملات الحاسوب"));
    setAccessibleName(title);
    update(m_clock.since2001());
    // Having `this` as context ends the connection with the card. The controller is held by
    // reference and has to outlive it.
    connect(&m_controller, &TrashBackupControl::changed, this, [this] { update(m_clock.since2001()); });
}

TrashCard::~TrashCard() = default;

bool TrashCard::isWanted()
{
    return isWanted(TrashBackupControl::shared());
}

bool TrashCard::isWanted(const TrashBackupControl& controller)
{
    // An unanswered isOn() does not count as on. Any phase but idle still earns the card,
    // needsAccess included, whatever the switch says.
    return controller.isOn() == true || controller.phase().kind != TrashModel::Phase::Kind::idle;
}

QString TrashCard::finishedLine(const TrashModel::Report& report, std::optional<qint64> freed)
{
    // A freed figure that is given wins even when it is 0; the report's serves when none is given.
    const qint64 amount = freed.value_or(report.freed);
    QString line;
    // Removed items may free 0 bytes, as empty files do, and the Trash was still emptied. The
    // plain line below is for a run that freed and removed nothing.
    if (amount != 0 || !report.removed.isEmpty()) {
        const QString bytes = TrashBackup::bytesText(amount);
        line = VaultL::t(QStringLiteral("Your Trash is backed up and emptied · ") + bytes + QStringLiteral(" freed"),
            QStringLiteral("نُسخت سلة مهملاتك احتياطياً وأُفرغت، تحرّرت ") + bytes);
    } else {
        line = lt("Your Trash is backed up", "نُسخت سلة مهملاتك احتياطياً");
    }
    // Skipped and failed items are told as one number: 2 skipped and 1 failed read as 3 skipped.
    const qsizetype left = report.skipped.size() + report.failed.size();
    if (left > 0) {
        const QString n = VaultL::n(left);
        line += VaultL::t(VaultL::dot() + n + QStringLiteral(" skipped"), QStringLiteral("، تم تخطّي ") + n);
    }
    return line;
}

void TrashCard::update(double now)
{
    using Kind = TrashModel::Phase::Kind;
    const TrashModel::Phase& phase = m_controller.phase();
    const std::optional<TrashProgress> progress = m_controller.progress();
    const TrashRate& rate = m_controller.rate();
    const bool held = m_controller.isHeld();

    bool showDetail = false;
    bool fillIn = false;
    bool warn = false;
    switch (phase.kind) {
    case Kind::working:
        showDetail = fillIn = true;
        m_state->setText(lt("Backing up this computer's Trash", "جارٍ نسخ سلة مهملات هذا الحاسوب احتياطياً"));
        break;
    case Kind::paused:
        // A pause keeps the numbers up while a run is part-way. With no progress, or a finished
        // one, the reason stands alone.
        showDetail = fillIn = progress && !progress->finished;
        warn = true;
        m_state->setText(phase.reason);
        break;
    case Kind::finished:
        m_state->setText(finishedLine(
            phase.report, progress && progress->finished ? std::optional<qint64>(progress->freed) : std::nullopt));
        break;
    case Kind::idle:
    case Kind::needsAccess:
        m_state->setText(m_controller.line());
        break;
    }
    m_state->setColor(warn ? QN::warnText() : QN::text2());
    const bool working = phase.kind == Kind::working;
    m_detail->setVisible(showDetail);
    m_loader->setVisible(working);
    m_loader->setProgress(progress ? progress->fraction() : 0);

    const bool paused = phase.kind == Kind::paused;
    // The phase carries its reason as text, and the card tells pauses apart by comparing it. This
    // works as long as the controller uses exactly the texts of unreachableReason() and
    // heldReason(); another wording would bring the button back or give it the wrong title.
    m_pauseButton->setVisible(working || (paused && phase.reason != TrashBackup::unreachableReason()));
    // The hold can be set while the phase is still working, since a pause waits for the item at
    // hand. The button then reads Resume already.
    m_pauseButton->setTitle(held || (paused && phase.reason == TrashBackup::heldReason()) ? lt("Resume", "تابِع")
                                                                                          : lt("Pause", "إيقاف مؤقت"));
    m_pauseButton->setToolTip(held ? lt("Carry on backing up the Trash", "تابِع النسخ الاحتياطي لسلة المهملات")
                                   : lt("Pause backing up the Trash after the item it's on",
                                       "أوقف النسخ الاحتياطي لسلة المهملات مؤقتاً بعد العنصر الحالي"));
    m_nowButton->setVisible(!working && !paused && m_controller.isOn() == true);

    // The working phase sets fillIn without looking at progress, so the optional is tested again
    // before it is read.
    if (fillIn && progress) {
        m_bar->setFraction(progress->fraction());
        const QString percent = VaultL::n(progress->percent());
        m_percent->setText(VaultL::t(percent + QStringLiteral("%"), percent + QStringLiteral("٪")));
        m_items->setText(progress->itemsLine());
        if (progress->freed < 1) {
            m_freed->setText(lt("Nothing emptied yet", "لم يُفرغ شيء بعد"));
        } else {
            const QString bytes = TrashBackup::bytesText(progress->freed);
            m_freed->setText(VaultL::t(bytes + QStringLiteral(" freed"), QStringLiteral("تحرّرت ") + bytes));
        }
        if (progress->current) {
            m_current->setText(VaultL::t(QStringLiteral("Now: "), QStringLiteral("الآن: ")) + *progress->current);
            m_current->setVisible(working);
        } else {
            m_current->setText({});
            m_current->setVisible(false);
        }
        if (!working) {
            m_speed->setText({});
        } else if (const std::optional<double> speed = rate.bytesPerSecond(now)) {
            // The clamp keeps the remainder from going below zero: 100 bytes in total with 120
            // done gives 0 left, not -20.
            const std::optional<double> left
                = rate.secondsLeft(std::max<qint64>(0, progress->totalBytes - progress->doneBytes), now);
            m_speed->setText(TrashRate::speed(*speed) + VaultL::dot() + TrashRate::timeLeft(left.value_or(0)));
        } else {
            // Without a speed, isStalled picks one of two explanations, so the label does not go
            // on showing an old figure.
            m_speed->setText(rate.isStalled(now) ? lt("Working on a big item", "يعمل على عنصر كبير")
                                                 : lt("Working out the time left", "يحسب الوقت المتبقي"));
        }
        setAccessibleDescription(VaultL::t(
            QStringLiteral("Computer Trash backup, ") + percent + QStringLiteral(" percent, ") + progress->itemsLine(),
            QStringLiteral("النسخ الاحتياطي لمهملات الحاسوب، ") + percent + QStringLiteral(" بالمئة، ")
                + progress->itemsLine()));
    }
}

void TrashCard::pauseOrResume()
{
    const TrashModel::Phase& phase = m_controller.phase();
    // Either sign of a hold leads to resume: the controller's flag, or a paused phase that gives
    // the held reason. Other states, a pause for another reason among them, call pause. update
    // chooses the button's title by the same test, so change the two together.
    const bool heldPause = phase.kind == TrashModel::Phase::Kind::paused && phase.reason == TrashBackup::heldReason();
    if (!m_controller.isHeld() && !heldPause)
        m_controller.pause();
    else
        m_controller.resume();
}

bool TrashCard::event(QEvent* event)
{
    const bool handled = LiftCard::event(event);
    // Placed on a page of another look: the labels and buttons inside follow it too.
    if (event->type() == QEvent::ParentChange)
        QNKit::notifyTree(this);
    return handled;
}

void TrashCard::mouseReleaseEvent(QMouseEvent* event)
{
    LiftCard::mouseReleaseEvent(event);
    // The release must lie within the card, so a press dragged off it before letting go opens
    // nothing. onOpen is tested because calling an empty std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onOpen)
        onOpen();
}

void TrashCard::enterEvent(QEnterEvent* event)
{
    LiftCard::enterEvent(event);
    // Lasts while the pointer is over the card; leaveEvent puts the resting border back.
    setBorder(QN::line2());
}

void TrashCard::leaveEvent(QEvent* event)
{
    LiftCard::leaveEvent(event);
    setBorder(QN::line());
}
