/*
 * Keeps a tree of elements as a hash from key strings to nodes, with parents, children and roots
 * linked by key. An AxElement is therefore only a key and may outlive its node, so reads look it
 * up anew and give an empty answer when it is gone. Each awaited call adds one to the read count
 * and finishes without waiting for anything; building and changing the tree are not counted.
 */
#include "platform_gui/fill/MemoryAccessibility.h"

AxElement MemoryAccessibility::add(Node node, const std::optional<AxElement>& parent)
{
    // The counter only rises, so the key of a removed node is not given out again and an old
    // element cannot come to mean a new node.
    const QString key = QStringLiteral("memory:") + QString::number(++m_next);
    Stored stored {std::move(node), std::nullopt, {}};
    // A parent that is no longer in the tree counts as none, and the node becomes a root.
    if (parent && m_nodes.contains(parent->key())) {
        stored.parent = parent->key();
        m_nodes[parent->key()].children.append(key);
    } else {
        m_roots.append(key);
    }
    m_nodes.insert(key, std::move(stored));
    return AxElement(key);
}

AxElement MemoryAccessibility::add(
    AxRole role, qint64 pid, const std::optional<AxElement>& parent, std::optional<QRect> extents)
{
    Node node;
    node.info.role = role;
    node.info.pid = pid;
    node.extents = extents;
    return add(std::move(node), parent);
}

MemoryAccessibility::Node& MemoryAccessibility::node(const AxElement& element)
{
    // The lookup would insert an empty, unlinked node for an unknown key, hence the rule that the
    // element must exist. Use the reference before the next add() or remove(), which may move the
    // hash's entries.
    return m_nodes[element.key()].node;
}

void MemoryAccessibility::remove(const AxElement& element)
{
    const auto it = m_nodes.constFind(element.key());
    // Removing an element twice does nothing the second time.
    if (it == m_nodes.constEnd())
        return;
    if (it->parent)
        m_nodes[*it->parent].children.removeAll(element.key());
    m_roots.removeAll(element.key());
    m_nodes.remove(element.key());
}

const MemoryAccessibility::Stored* MemoryAccessibility::find(const AxElement& element) const
{
    const auto it = m_nodes.constFind(element.key());
    return it == m_nodes.constEnd() ? nullptr : &*it;
}

QCoro::Task<bool> MemoryAccessibility::trusted()
{
    ++m_reads;
    co_return m_trusted;
}

QCoro::Task<std::optional<AxElement>> MemoryAccessibility::focused()
{
    ++m_reads;
    // The focused element may have been removed since it was set; its key is still stored, but it
    // counts as no focus.
    if (!m_trusted || !m_focused || !find(*m_focused))
        co_return std::nullopt;
    // A copy: QCoro moves from a member named in co_return.
    co_return std::optional<AxElement>(m_focused);
}

// Later children are drawn over earlier ones, so they are tried first; the deepest hit wins.
std::optional<AxElement> MemoryAccessibility::hit(const QString& key, QPoint point) const
{
    // Keys come from the root and child lists, which remove() keeps in step with the hash, so the
    // lookup needs no check.
    const Stored& stored = *m_nodes.constFind(key);
    for (auto child = stored.children.crbegin(); child != stored.children.crend(); ++child) {
        if (auto found = hit(*child, point))
            return found;
    }
    // Reached only when no child was hit. Children are not clipped to this rectangle, so one that
    // sticks out, or whose parent has no extents, is still found. A rectangle at 0,0 of size 10 by
    // 10 contains 9,9 but not 10,10.
    if (stored.node.extents && stored.node.extents->contains(point))
        return AxElement(key);
    return std::nullopt;
}

QCoro::Task<std::optional<AxElement>> MemoryAccessibility::elementAt(QPoint point)
{
    ++m_reads;
    // The root added last lies on top.
    for (auto root = m_roots.crbegin(); root != m_roots.crend(); ++root) {
        if (auto found = hit(*root, point))
            co_return found;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<AxElement>> MemoryAccessibility::application(qint64 pid)
{
    ++m_reads;
    for (const QString& root : std::as_const(m_roots)) {
        const AxInfo& info = m_nodes.constFind(root)->node.info;
        // Only roots are looked at, and of two application roots with the same pid the one added
        // first wins.
        if (info.role == AxRole::application && info.pid == pid)
            co_return AxElement(root);
    }
    co_return std::nullopt;
}

// Each reads through field(), an ordinary function, and returns a named value: GCC 12 mishandles
// the temporaries of a conditional expression around co_return or co_await inside a coroutine.
QCoro::Task<AxInfo> MemoryAccessibility::info(AxElement element)
{
    AxInfo out = field(element, &Node::info);
    co_return out;
}

QCoro::Task<QString> MemoryAccessibility::text(AxElement element)
{
    QString out = field(element, &Node::text);
    co_return out;
}

QCoro::Task<std::optional<int>> MemoryAccessibility::caretOffset(AxElement element)
{
    ++m_reads;
    const Stored* stored = find(element);
    if (!stored)
        co_return std::nullopt;
    // Offsets count code points, not UTF-16 units: a text of one letter and one emoji has size 3
    // but gives 2 here.
    co_return stored->node.caret.value_or(int(stored->node.text.toUcs4().size()));
}

QCoro::Task<bool> MemoryAccessibility::selectText(AxElement element, int start, int end)
{
    ++m_reads;
    if (!find(element))
        co_return false;
    // The range is kept as given, without comparing it to the text's length.
    node(element).selection = std::pair(start, end);
    co_return true;
}

QCoro::Task<std::optional<QRect>> MemoryAccessibility::extents(AxElement element)
{
    std::optional<QRect> out = field(element, &Node::extents);
    co_return out;
}

QCoro::Task<QList<AxElement>> MemoryAccessibility::children(AxElement element)
{
    ++m_reads;
    QList<AxElement> out;
    if (const Stored* stored = find(element)) {
        for (const QString& child : stored->children)
            out.append(AxElement(child));
    }
    co_return out;
}

QCoro::Task<std::optional<AxElement>> MemoryAccessibility::parent(AxElement element)
{
    ++m_reads;
    const Stored* stored = find(element);
    if (!stored || !stored->parent)
        co_return std::nullopt;
    co_return AxElement(*stored->parent);
}

QCoro::Task<std::optional<QString>> MemoryAccessibility::documentAttribute(AxElement element, QString name)
{
    ++m_reads;
    const Stored* stored = find(element);
    // Asking contains() first tells an attribute set to an empty string, which is returned, from
    // one that is absent.
    if (!stored || !stored->node.document.contains(name))
        co_return std::nullopt;
    co_return stored->node.document.value(name);
}

QCoro::Task<std::optional<AxElement>> MemoryAccessibility::windowOf(AxElement element)
{
    ++m_reads;
    std::optional<AxElement> out;
    const Stored* stored = find(element);
    // The walk starts at the element itself, so a window is its own answer, and a dialog nested in
    // a frame gives the dialog. The key is carried along because a stored node does not know its
    // own.
    QString key = element.key();
    while (stored) {
        const AxRole role = stored->node.info.role;
        if (role == AxRole::frame || role == AxRole::window || role == AxRole::dialog) {
            out = AxElement(key);
            break;
        }
        // A root that is no window ends the walk with nothing found.
        if (!stored->parent)
            break;
        key = *stored->parent;
        stored = &*m_nodes.constFind(key);
    }
    co_return out;
}

QCoro::Task<bool> MemoryAccessibility::grabFocus(AxElement element)
{
    ++m_reads;
    const Stored* stored = find(element);
    // A refusal leaves both the focus and the count of moves as they were.
    if (!stored || !stored->node.takesFocus)
        co_return false;
    m_focused = element;
    // Counted even when the element already had the focus.
    ++m_moves;
    co_return true;
}
