#pragma once
// Light or dark, and whether motion should be reduced, for the whole process.
//
// The choice comes, first match wins, from what the app was told (--light / --dark), from the
// desktop's colour-scheme setting (the freedesktop settings portal), or from a fallback the view
// layer installs (the palette of the running application; this library links no Gui). Reduce
// motion is our own setting or'ed with the desktop's animations switch where one is readable.
#include <QDBusVariant>
#include <QObject>
#include <functional>
#include <optional>

class Appearance : public QObject {
    Q_OBJECT
public:
    enum class Scheme { light, dark };

    static Appearance& shared();

    Scheme scheme() const;
    bool isDark() const { return scheme() == Scheme::dark; }

    // What the app was told on its command line; nullopt follows the desktop again.
    void setForced(std::optional<Scheme> scheme);
    std::optional<Scheme> forced() const { return m_forced; }

    // Consulted when the desktop says nothing: true for a dark palette.
    void setFallback(std::function<bool()> isDark);

    bool reduceMotion() const;
    void setReduceMotion(bool on); // our own setting
    bool reduceMotionSetting() const { return m_reduceMotion; }

    // Asks the desktop again (called on the portal's change signal and by the view layer when the
    // palette changes). Emits changed() when the outcome differs.
    void refresh();

    // Listens to the portal's change signal on the session bus when there is one.
    void watchDesktop();

    // The desktop's values as last read: nullopt when unknown.
    std::optional<Scheme> desktopScheme() const { return m_desktopScheme; }
    std::optional<bool> desktopAnimations() const { return m_desktopAnimations; }

    // Tests and hosts without a desktop set what the desktop would have said.
    void setDesktopForTesting(std::optional<Scheme> scheme, std::optional<bool> animations);

signals:
    void changed();

private slots:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    Appearance();
    struct Outcome {
        Scheme scheme;
        bool reduce;
        bool operator==(const Outcome&) const = default;
    };
    Outcome outcome() const;
    void settle(const Outcome& before);
    void readPortal();

    std::optional<Scheme> m_forced;
    std::optional<Scheme> m_desktopScheme;
    std::optional<bool> m_desktopAnimations;
    std::function<bool()> m_fallback;
    bool m_reduceMotion = false;
    bool m_testing = false;
    bool m_watching = false;
};
