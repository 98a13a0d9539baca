#pragma once
// The fill card: the small floating glass panel beside the focused field of another program. It
// offers the logins saved for the page or program, lets the person pick one of several, says the
// vault is locked, and shows the progress and the outcome of a sign-in. The fill engine owns one
// for the life of the process and drives it; the card calls back into the engine to fill, dismiss
// or stop a sign-in. It never takes the keyboard (only the save form, which comes with saving from
// the card, may). Main thread only.
#include "app/views/TilePicture.h"
#include "core/records/VaultEntry.h"
#include "design/windows/GlassPopover.h"
#include "fill/engine/RunningApp.h"
#include "platform/SeamSlots.h"
#include "platform_gui/fill/Accessibility.h"

#include <QCoroTask>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>

class FillChoiceRow;
class FillHelper;
class QHBoxLayout;
class QLineEdit;
class QLabel;
class QNButton;
class QNIconButton;
class QVBoxLayout;
class StepBar;
class WrapLabel;

class FillPill : public GlassPopover {
    Q_OBJECT
public:
    static constexpr int cardWidth = 340;
    static constexpr int minHeight = 48;
    static constexpr int mostRows = 6;
    static constexpr double runningHold = 25;
    static constexpr double doneHold = 2;
    static constexpr int doneFadeMs = 2000;

    // What the card shows, for the engine, the neighbours and tests.
    enum class State { hidden, offer, choices, locked, progress, done, saveOffer, form };

    explicit FillPill(FillHelper& engine);
    ~FillPill() override;

    // The pictures of sites and logins, filled by the item-detail code; empty: their letters.
    struct Logos {
        std::function<std::optional<QPixmap>(const QString& host, qreal side)> site;
        std::function<std::optional<TilePicture>(const VaultRecord& record, qreal side)> login;
        RARIV_SLOTS(site, login)
    };
    static Logos& logos();

    // `framedBy`: the page of another site that holds the login's page in a frame; the card then
    // names both, and only its buttons fill.
    void show(QList<VaultEntry> entries, QUrl page, std::optional<AxElement> field, std::optional<QString> window,
        std::optional<RunningApp> app, std::optional<QUrl> framedBy = std::nullopt);
    // The framing page of the offer on show, if any.
    const std::optional<QUrl>& framedBy() const { return m_framedBy; }
    void showApp(QList<VaultEntry> entries, RunningApp app, std::optional<AxElement> field,
        std::optional<QString> window);
    // `touch`: the fingerprint check can open the vault here without the password.
    void showLocked(QUrl page, std::optional<AxElement> field, std::optional<QString> window, bool touch = false);
    void showProgress(QString user, QString site, int step, int of, std::optional<AxElement> near);
    void showDone(QString user, QString site, bool signedIn, int steps, std::optional<AxElement> near);
    void endProgress();
    // Drops everything the card holds and hides it.
    void forget();
    // Hides it (closing the save form first).
    void orderOut();
    // Whether the card offers logins for the site of a page.
    bool isShowing(const QUrl& page) const;
    // While a sign-in runs or has just ended, the engine leaves the card up.
    bool holding() const;
    // The save form is open; the engine's ticks change nothing meanwhile.
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing) { m_editing = editing; }

    // Saving from the card. The offers to save for a page or a program.
    void showSave(QUrl page, std::optional<RunningApp> app, std::optional<AxElement> field,
        std::optional<QString> window);
    void showSaveApp(RunningApp app, std::optional<AxElement> field, std::optional<QString> window);
    // Opens the form (a save offer's button and the "plus"), prefilled with the page's user name.
    QCoro::Task<void> savePressed();
    void makePassword();
    // "Lock and save"; the task may be dropped.
    QCoro::Task<void> saveHere();
    void cancelSave();
    void closeForm();
    // Shows the card again for the page or program, offering the new login.
    void backToPage();
    QLineEdit* userField() const { return m_userField; }
    QLineEdit* passwordField() const { return m_passwordField; }
    bool formShown() const;
    bool saving() const { return m_saving; }

    // One login per user name and password, the first of each kept: user names compared trimmed
    // and without case; logins without a user name always stay.
    static QList<VaultEntry> oneEach(const QList<VaultEntry>& entries);
    // The second line of a row among the card's first six logins: for a user name that more than
    // one of them shares, the login's website host, else its title without "(user)".
    static std::optional<QString> choiceDetail(const QList<VaultEntry>& shown, const VaultEntry& entry,
        const QString& user);
    struct Words {
        QString title;
        QString tip;
        bool operator==(const Words&) const = default;
    };
    // The main button's words for a first login.
    static Words primaryWords(const VaultEntry& first, bool signsIn, bool onPage);

    // Fills the login at `index` through the engine: into the program for a program card, else
    // into the page. Locked: the card forgets instead.
    void fill(int index);
    void notNow();

    // What it shows.
    State state() const { return m_state; }
    bool isPresented() const { return m_presented; }
    // This program's active window is the card or one of its own pop-ups.
    bool isActive() const;
    QString heading() const;
    QString detail() const;
    QNButton* fillButton() const { return m_fillButton; }
    QNIconButton* saveButton() const { return m_saveButton; }
    QNIconButton* closeButton() const { return m_closeButton; }
    QList<FillChoiceRow*> rows() const;
    // The "n more" line under the rows, empty without one.
    QString moreText() const;
    StepBar* stepBar() const { return m_steps; }
    bool stepsShown() const;
    bool inProgress() const { return m_inProgress; }
    // The done card's own fade is due.
    bool fadesSoon() const { return m_hideWork.isActive(); }
    const QList<VaultEntry>& logins() const { return m_logins; }
    const std::optional<QUrl>& page() const { return m_page; }
    const std::optional<QString>& window() const { return m_window; }
    QString logoLabel() const;
    // The card laid out at its width and fitting height, as a picture.
    QImage picture();
    // The demo has no field of another program to stand beside: the card shows with its top-left
    // corner here instead (none: beside the field again).
    void demoPlaceAt(std::optional<QPoint> topLeft) { m_demoAt = topLeft; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildForm(QVBoxLayout* column);
    void wordForm();
    // The card takes the keyboard only while the form is open.
    void takeKeys(bool take);
    void reset(std::optional<QUrl> page, std::optional<QString> window);
    void useLogo(QWidget* tile, const QString& name);
    // The offer to save a new login for `name` (a site's host or a program's name) with its tile.
    void offerSave(const QString& name, QWidget* tile, std::optional<AxElement> field);
    void saveTip(const std::optional<QString>& tip);
    // The one-login or choices look of an offer for a host or a program's name.
    void offer(const QString& where, std::optional<AxElement> field);
    void listChoices();
    void setPrimary();
    void place(std::optional<AxElement> near);
    QCoro::Task<void> placeBeside(std::optional<AxElement> near, int generation, int height);
    int fittingHeight();
    void present(const QRect& rect);
    void fadeAway();
    void unlockPressed();
    void fillPressed();
    double now() const;

    FillHelper& m_engine;
    State m_state = State::hidden;
    std::optional<QUrl> m_framedBy;
    WrapLabel* m_heading;
    WrapLabel* m_detail;
    QWidget* m_logoBox;
    QHBoxLayout* m_logoLayout;
    StepBar* m_steps;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QLabel* m_more = nullptr;
    QNButton* m_fillButton;
    QNIconButton* m_saveButton;
    QNIconButton* m_closeButton;
    QList<VaultEntry> m_logins;
    std::optional<QUrl> m_page;
    std::optional<QString> m_window;
    std::optional<RunningApp> m_overApp;
    std::optional<std::pair<RunningApp, std::optional<AxElement>>> m_appTarget;
    std::optional<AxElement> m_lockedField;
    std::optional<AxElement> m_field;
    double m_holdUntil = -1e300;
    QTimer m_hideWork;
    int m_fading = 0;
    int m_placing = 0;
    bool m_inProgress = false;
    bool m_editing = false;
    bool m_presented = false;
    enum class Primary { fill, unlock, save } m_primary = Primary::fill;
    QWidget* m_form = nullptr;
    QLineEdit* m_userField = nullptr;
    QLineEdit* m_passwordField = nullptr;
    QNIconButton* m_makePassword = nullptr;
    QNButton* m_cancelSave = nullptr;
    QNButton* m_lockAndSave = nullptr;
    bool m_saving = false;
    std::optional<QPoint> m_demoAt;
};
