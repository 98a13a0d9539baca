/*
 * Builds and places the floating panel that tells the person a code is awaited and takes one typed
 * by hand. show() stores two callbacks, fills the texts and calls place(), which measures the
 * content and presents it in the screen's corner. Typed text and the stop button go out through
 * those callbacks, and codeArrived() switches the same panel to its second state. The panel keeps
 * no wait and judges no code; its owner does both.
 */
#include "bridge/commands/agent/CodeWaitPanel.h"

#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "bridge/commands/inline/SecretPanel.h"
#include "text/Isolate.h"
#include "text/VaultL.h"

#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>

namespace {

using VaultL::dot;

} // namespace

namespace CodeWaitPlace {

// For a visible area of 1440 × 875 at the origin and a fitting height of 90, the height is raised
// to 110, the top is 875 − 24 = 851, and the frame starts at x = 1440 − 24 − 340 = 1076 and y =
// 851 − 110 = 741.
QRectF frame(qreal fittingHeight, const QRectF& visible)
{
    const qreal height = std::max(fittingHeight, minHeight);
    // In this space y is the bottom edge and y + height the top.
    const qreal top = visible.y() + visible.height() - margin;
    return {visible.x() + visible.width() - margin - width, top - height, width, height};
}

} // namespace CodeWaitPlace

CodeWaitPanel::CodeWaitPanel()
    : GlassPopover(QNRadius::card, false)
{
    // The box takes typing: the panel may become the active window.
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, false);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    // Closing must not delete the panel: the agent bridge holds it and deletes it itself.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("codeWaitPanel"));

    m_heading = UI::label(QString(), QNType::Role::body, QFont::DemiBold, QN::text());
    m_detail = UI::label(QString(), QNType::Role::caption, QFont::Normal, QN::text2(), 2);
    m_heading->setObjectName(QStringLiteral("heading"));
    m_detail->setObjectName(QStringLiteral("detail"));

    m_codeField = UI::field(VaultL::t(QStringLiteral("Came by text? Type the code"),
        QStringLiteral("وصل برسالة نصية؟ اكتب الرمز")));
    m_codeField->setFont(QNType::mono(15));
    // 312 is the panel's width of 340 less the 14 pinned on each side.
    m_codeField->setFixedWidth(fieldWidth);
    connect(m_codeField, &QLineEdit::returnPressed, this, &CodeWaitPanel::typed);

    m_stop = UI::iconButton(QStringLiteral("xmark"),
        VaultL::t(QStringLiteral("Stop waiting for the code"), QStringLiteral("أوقف انتظار الرمز")), [this] { stop(); });
    m_stop->setObjectName(QStringLiteral("stopWaiting"));

    // Takes up the spare width, which keeps the stop button at the far edge however short the
    // texts are.
    auto* spring = new QWidget;
    spring->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QWidget* texts = UI::stack({m_heading, m_detail}, 2, true);
    texts->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QWidget* row = UI::stack({texts, spring, m_stop}, 8, false, Qt::AlignTop);
    QWidget* column = UI::stack({row, m_codeField}, 10, true);
    UI::pin(column, glass(), 14);
}

QString CodeWaitPanel::heading() const
{
    return m_heading->text();
}

QString CodeWaitPanel::detail() const
{
    return m_detail->text();
}

QString CodeWaitPanel::waitingHeading()
{
    return VaultL::t(QStringLiteral("Waiting for your code"), QStringLiteral("بانتظار رمزك"));
}

QString CodeWaitPanel::waitingDetail(const VaultCodeInbox::Waiting& wait)
{
    const QString words = VaultAction::words(wait.purpose);
    // The site and the app's name are isolated in the Arabic text so that left-to-right names do
    // not disturb the order of the words around them.
    return VaultL::t(wait.site + dot() + QStringLiteral("for ") + words.toLower() + dot() + wait.appName
            + QStringLiteral(" is watching your email"),
        VaultL::isolated(wait.site) + dot() + QStringLiteral("لـ") + words + dot() + VaultL::isolated(wait.appName)
            + QStringLiteral(" يراقب بريدك"));
}

QString CodeWaitPanel::arrivedHeading(VaultCodeInbox::Source source)
{
    switch (source) {
    case VaultCodeInbox::Source::typed:
        return VaultL::t(QStringLiteral("Code kept"), QStringLiteral("حُفظ الرمز"));
    case VaultCodeInbox::Source::email:
        return VaultL::t(QStringLiteral("Your code came in by email"), QStringLiteral("وصل رمزك بالبريد"));
    case VaultCodeInbox::Source::sms:
        return VaultL::t(QStringLiteral("Your code came in by sms"), QStringLiteral("وصل رمزك برسالة نصية"));
    }
    return {};
}

// These promises follow what the bridge does: a code for a step that moves money waits for a pass,
// and any other can be filled without one.
QString CodeWaitPanel::arrivedDetail(const VaultCodeInbox::Waiting& wait)
{
    if (VaultAction::movesMoney(wait.purpose)) {
        const QString words = VaultAction::words(wait.purpose);
        return VaultL::t(wait.site + dot() + QStringLiteral("it's used only after you say Yes to the ") + words.toLower(),
            VaultL::isolated(wait.site) + dot() + QStringLiteral("لا يُستخدم إلا بعد موافقتك على ") + words);
    }
    return VaultL::t(wait.site + dot() + QStringLiteral("Rariv fills it on the page"),
        VaultL::isolated(wait.site) + dot() + QStringLiteral("تملؤه الخزنة في الصفحة"));
}

// Can be called on a panel already in use, so it resets everything: the callbacks are replaced and
// the box, which codeArrived() hides, is emptied and shown again. place() comes last because the
// height depends on the new texts.
void CodeWaitPanel::show(
    const VaultCodeInbox::Waiting& wait, std::function<void(QString)> typed, std::function<void()> cancel)
{
    m_onCode = std::move(typed);
    m_onCancel = std::move(cancel);
    m_heading->setText(waitingHeading());
    m_detail->setText(waitingDetail(wait));
    m_codeField->clear();
    m_codeField->show();
    place();
}

void CodeWaitPanel::codeArrived(const VaultCodeInbox::Waiting& wait, VaultCodeInbox::Source source)
{
    m_heading->setText(arrivedHeading(source));
    m_detail->setText(arrivedDetail(wait));
    m_codeField->hide();
}

// The box is not cleared, so a text that was turned down can be corrected. The text is copied
// first, since the callback may close the panel.
void CodeWaitPanel::typed()
{
    const QString text = m_codeField->text();
    if (!text.isEmpty() && m_onCode)
        m_onCode(text);
}

void CodeWaitPanel::stop()
{
    hide();
    // Runs a copy, because the callback leads back to the owner, which drops this panel; the
    // function being run should not depend on the member.
    if (std::function<void()> cancel = m_onCancel)
        cancel();
}

void CodeWaitPanel::place()
{
    setLayoutDirection(VaultL::isArabic() ? Qt::RightToLeft : Qt::LeftToRight);
    glass()->setFixedWidth(int(CodeWaitPlace::width));
    QLayout* layout = glass()->layout();
    // Brings the layout up to date with the texts just set, before it is measured. The labels
    // wrap, so the height is asked for at the fixed width where the layout supports that.
    layout->activate();
    const int fitting = layout->hasHeightForWidth() ? layout->totalHeightForWidth(int(CodeWaitPlace::width))
                                                    : layout->totalSizeHint().height();
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect main = primary ? primary->geometry() : QRect();
    // Qt's y grows downwards and the frame is worked out with y upwards, so the area is converted
    // here and the result converted back below, both against the main screen's geometry. Without a
    // screen the area is an empty rectangle.
    const QRectF visible = primary ? SecretPanelPlace::toUp(primary->availableGeometry(), main) : QRectF();
    const QRectF up = CodeWaitPlace::frame(fitting, visible);
    glass()->setFixedHeight(int(up.height()));
    // Pops in from its top-right corner.
    present(SecretPanelPlace::toDown(up, main).toRect(), {1, 1});
}
