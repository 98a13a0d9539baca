#pragma once
// An element tree held in memory, for tests and the demonstration run: programs, windows and
// fields are added as nodes, the focus is set by hand, and every read is counted so that a test can
// tell how far a walk went.
#include "platform_gui/fill/Accessibility.h"

#include <functional>

class MemoryAccessibility : public Accessibility {
public:
    struct Node {
        AxInfo info;
        QString text;
        std::optional<QRect> extents;
        QHash<QString, QString> document; // document attributes ("DocURL")
        bool takesFocus = true; // grabFocus() succeeds
        std::optional<int> caret; // the end of the text when unset
        std::optional<std::pair<int, int>> selection; // the last selectText()
    };

    // Adds a node as the last child of `parent` (a root without one) and gives its element.
    AxElement add(Node node, const std::optional<AxElement>& parent = std::nullopt);
    // Shorthand: a node of a role, in a process, at extents.
    AxElement add(AxRole role, qint64 pid, const std::optional<AxElement>& parent = std::nullopt,
        std::optional<QRect> extents = std::nullopt);
    // The node behind an element, to change it; the element must exist.
    Node& node(const AxElement& element);
    // The element is gone: every later read of it gives nothing, and its parent no longer lists it.
    void remove(const AxElement& element);

    void setTrusted(bool trusted) { m_trusted = trusted; }
    // Moves the focus and tells of it (see focusMoves), unless `told` is false: a program that
    // sends no focus events.
    void setFocused(std::optional<AxElement> element, bool told = true)
    {
        m_focused = std::move(element);
        m_moves += told ? 1 : 0;
        if (told && m_moved)
            m_moved();
    }
    // Whether watchFocus takes a watcher: set for a desktop that tells of its focus moves.
    bool tellsOfFocus = false;
    bool watchFocus(std::function<void()> moved) override
    {
        m_moved = tellsOfFocus ? std::move(moved) : std::function<void()>();
        return tellsOfFocus;
    }
    // Every call made so far.
    int reads() const { return m_reads; }

    QCoro::Task<bool> trusted() override;
    QCoro::Task<std::optional<AxElement>> focused() override;
    QCoro::Task<std::optional<AxElement>> elementAt(QPoint point) override;
    QCoro::Task<std::optional<AxElement>> application(qint64 pid) override;
    QCoro::Task<AxInfo> info(AxElement element) override;
    QCoro::Task<QString> text(AxElement element) override;
    QCoro::Task<std::optional<int>> caretOffset(AxElement element) override;
    QCoro::Task<bool> selectText(AxElement element, int start, int end) override;
    QCoro::Task<std::optional<QRect>> extents(AxElement element) override;
    QCoro::Task<QList<AxElement>> children(AxElement element) override;
    QCoro::Task<std::optional<AxElement>> parent(AxElement element) override;
    QCoro::Task<std::optional<QString>> documentAttribute(AxElement element, QString name) override;
    QCoro::Task<std::optional<AxElement>> windowOf(AxElement element) override;
    QCoro::Task<bool> grabFocus(AxElement element) override;
    quint64 focusMoves() const override { return m_moves; }

private:
    struct Stored {
        Node node;
        std::optional<QString> parent;
        QList<QString> children;
    };
    const Stored* find(const AxElement& element) const;
    // One field of the element's node, counted as a read; the field's empty value for an unknown element.
    template <typename T>
    T field(const AxElement& element, T Node::*member)
    {
        ++m_reads;
        const Stored* stored = find(element);
        return stored ? stored->node.*member : T();
    }
    std::optional<AxElement> hit(const QString& key, QPoint point) const;

    QHash<QString, Stored> m_nodes;
    QList<QString> m_roots;
    std::optional<AxElement> m_focused;
    quint64 m_moves = 0;
    std::function<void()> m_moved;
    bool m_trusted = true;
    int m_next = 0;
    int m_reads = 0;
};
