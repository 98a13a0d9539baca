#pragma once
// Other programs' user-interface elements, read through the desktop's accessibility bus (AT-SPI2).
// Filling sees the focused field, the page around it and the controls near it only through this
// interface. Every call is awaited: on the real bus each read is a D-Bus round trip that a hung
// program can stall, so that side answers from a worker thread with short time-outs, and an element
// that is gone or does not answer reads as absent, empty or false, never as an error.
//
// The words are AT-SPI's (roles, states, object attributes); which of them stand for a text box, a
// web page or a button is filling's own table (src/fill/AxWords.h). Positions are device pixels
// with the origin at the top-left corner of the primary screen, y growing downward.
#include <QFlags>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

// One element of another program. Two handles name the same element when their keys are equal
// (on the bus: the owner's bus name and the object path); the handle behind it belongs to the side
// that made it.
class AxElement {
public:
    AxElement() = default;
    explicit AxElement(QString key, std::shared_ptr<void> handle = {})
        : m_key(std::move(key))
        , m_handle(std::move(handle))
    {
    }
    const QString& key() const { return m_key; }
    const std::shared_ptr<void>& handle() const { return m_handle; }
    friend bool operator==(const AxElement& a, const AxElement& b) { return a.m_key == b.m_key; }

private:
    QString m_key;
    std::shared_ptr<void> m_handle;
};

inline size_t qHash(const AxElement& element, size_t seed = 0) { return qHash(element.key(), seed); }

// The AT-SPI roles that filling tells apart; every other role reads as `other`. `invalid` is an
// element that is gone or did not answer.
enum class AxRole {
    invalid,
    other,
    application,
    frame,
    window,
    dialog,
    entry,
    text,
    passwordText,
    comboBox,
    documentWeb,
    documentFrame,
    toolBar,
    staticText,
    label,
    pushButton,
    toggleButton,
    pushButtonMenu,
    link,
    checkBox,
    radioButton,
    slider,
    spinButton,
    pageTabList,
};

enum class AxState : quint32 {
    focused = 1u << 0,
    focusable = 1u << 1,
    singleLine = 1u << 2,
    multiLine = 1u << 3,
    active = 1u << 4,
    showing = 1u << 5,
    visible = 1u << 6,
    editable = 1u << 7,
};
Q_DECLARE_FLAGS(AxStates, AxState)
Q_DECLARE_OPERATORS_FOR_FLAGS(AxStates)

// What one read of an element gives.
struct AxInfo {
    AxRole role = AxRole::invalid;
    AxStates states;
    QString name; // the accessible name
    QString description; // the accessible description
    QHash<QString, QString> attributes; // object attributes: "placeholder-text", "id", …
    qint64 pid = 0; // the process that owns the element; 0 when unknown
    bool operator==(const AxInfo&) const = default;
};

class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether other programs can be read at all: assistive technologies are on and the bus's
    // registry answers. Rariv never switches that setting itself.
    virtual QCoro::Task<bool> trusted() = 0;
    // The element that has the keyboard focus on the desktop, if any.
    virtual QCoro::Task<std::optional<AxElement>> focused() = 0;
    // The deepest element at a point (device pixels), if any.
    virtual QCoro::Task<std::optional<AxElement>> elementAt(QPoint point) = 0;
    // The application element of a process, if it is on the bus.
    virtual QCoro::Task<std::optional<AxElement>> application(qint64 pid) = 0;

    virtual QCoro::Task<AxInfo> info(AxElement element) = 0;
    // The element's text (the text interface's whole content); empty when it has none.
    virtual QCoro::Task<QString> text(AxElement element) = 0;
    // Where the text cursor stands in the element's text, in characters; none without a text.
    virtual QCoro::Task<std::optional<int>> caretOffset(AxElement element) = 0;
    // Selects the element's text from `start` to `end` (characters), so the person sees it and can
    // delete it; false when the element has no text or refused.
    virtual QCoro::Task<bool> selectText(AxElement element, int start, int end) = 0;
    // The element's extents on screen, device pixels.
    virtual QCoro::Task<std::optional<QRect>> extents(AxElement element) = 0;
    virtual QCoro::Task<QList<AxElement>> children(AxElement element) = 0;
    virtual QCoro::Task<std::optional<AxElement>> parent(AxElement element) = 0;
    // An attribute of a document element ("DocURL"); none when it is not a document or lacks it.
    virtual QCoro::Task<std::optional<QString>> documentAttribute(AxElement element, QString name) = 0;
    // The top-level window (frame, window or dialog) that holds the element.
    virtual QCoro::Task<std::optional<AxElement>> windowOf(AxElement element) = 0;
    // Moves the keyboard focus to the element; false when the program refused or did not answer.
    virtual QCoro::Task<bool> grabFocus(AxElement element) = 0;
    // How many focus changes the programs have told of so far (without asking anyone). A program
    // that tells of none leaves it unchanged, so an unchanged count proves nothing for long.
    virtual quint64 focusMoves() const = 0;
    // Calls `moved` on any thread whenever focusMoves() grows; an empty function stops that. False
    // when the focus moves go untold.
    virtual bool watchFocus(std::function<void()> moved)
    {
        (void)moved;
        return false;
    }
};
