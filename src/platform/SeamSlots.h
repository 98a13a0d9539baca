#pragma once
// A seam struct (the slots a folder's neighbours fill) names its members once, right after the
// fields: RARIV_SLOTS(first, second, …), every data member in the order declared, slots and the
// few plain values beside them alike. Listing them also declares the struct to the wiring walk.
//
// The instance the running application holds is named beside its owner, in the owner's .cpp:
// RARIV_INSTALLED(expression giving the instance), or RARIV_LONE_SLOT(accessor) for a slot that
// stands alone. An object that holds seams for a while (a view) keeps a SeamSlots::Held. The
// wiring test walks every named instance after the real install sequence: an empty slot or a null
// service fails it unless the test's short reviewed list allows it, a member missing from a list
// fails it (the listed members must cover the struct's whole size), and so does a declared struct
// that no named instance holds, so a struct or slot added later is checked without anyone editing
// the test.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace SeamSlots {

struct Shape;

// One listed member as the walk sees it.
struct Member {
    enum class Kind {
        slot, // a std::function
        service, // a pointer, shared or owned: filled when not null
        nested, // another seam struct, walked in turn
        plain, // a value beside the slots
    };
    std::string name;
    Kind kind = Kind::plain;
    bool filled = true;
    std::size_t offset = 0;
    std::size_t size = 0;
    std::size_t align = 0;
    std::vector<Shape> nested; // the nested struct, for Kind::nested
};

// A seam struct's members, with its own size so that a member left off the list shows.
struct Shape {
    std::string owner; // "FillHelper::Seams"; a lone slot's accessor
    std::size_t size = 0;
    std::size_t align = 0;
    std::vector<Member> members;
};

// Structs that list their slots, by owner, with the header that declares them.
struct Declared {
    std::string owner;
    std::string file;
};
bool declare(const char* signature, const char* file);
std::vector<Declared> declared();

// Instances the application holds, by the expression that reaches them.
struct Installed {
    std::string where;
    std::function<Shape()> shape;
};
int install(std::string where, std::function<Shape()> shape);
void withdraw(int id);
std::vector<Installed> installed();

// The struct's name from the signature of a function the list defines inside it.
std::string ownerOf(const char* signature);

template <class T> struct IsFunction : std::false_type { };
template <class R, class... A> struct IsFunction<std::function<R(A...)>> : std::true_type { };
template <class T> struct IsPointer : std::is_pointer<T> { };
template <class T> struct IsPointer<std::shared_ptr<T>> : std::true_type { };
template <class T, class D> struct IsPointer<std::unique_ptr<T, D>> : std::true_type { };

template <class T>
concept Listed = requires(T& seam)
{
    seam.slotMembers();
    T::slotNames();
    T::slotSignature();
};

template <class M> Member member(std::string name, const M& value, std::size_t offset);

template <Listed S> Shape shape(const S& seam)
{
    Shape out {ownerOf(S::slotSignature()), sizeof(S), alignof(S), {}};
    std::string_view names = S::slotNames();
    const auto next = [&names] {
        const std::size_t comma = names.find(',');
        std::string_view name = names.substr(0, comma);
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\n'))
            name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\n'))
            name.remove_suffix(1);
        return std::string(name);
    };
    const auto* base = reinterpret_cast<const char*>(&seam);
    auto members = const_cast<S&>(seam).slotMembers();
    std::apply(
        [&](auto&... each) {
            (out.members.push_back(member(next(), each, std::size_t(reinterpret_cast<const char*>(&each) - base))),
                ...);
        },
        members);
    return out;
}

template <class M> Member member(std::string name, const M& value, std::size_t offset)
{
    Member out;
    out.name = std::move(name);
    out.offset = offset;
    out.size = sizeof(M);
    out.align = alignof(M);
    if constexpr (IsFunction<M>::value) {
        out.kind = Member::Kind::slot;
        out.filled = bool(value);
    } else if constexpr (IsPointer<M>::value) {
        out.kind = Member::Kind::service;
        out.filled = value != nullptr;
    } else if constexpr (Listed<M>) {
        out.kind = Member::Kind::nested;
        out.nested.push_back(shape(value));
    }
    return out;
}

// A slot that stands alone, as a shape of one member named by its accessor.
template <class F> Shape lone(std::string accessor, const F& slot)
{
    Shape out {accessor, sizeof(F), alignof(F), {}};
    out.members.push_back(member(std::move(accessor), slot, 0));
    return out;
}

// Names the seams an object holds while it lives (a view's own copies of its neighbours).
class Held {
public:
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        for (int id : m_ids)
            withdraw(id);
    }
    template <Listed S> void hold(std::string where, const S& seam)
    {
        m_ids.push_back(install(std::move(where), [&seam] { return shape(seam); }));
    }

private:
    std::vector<int> m_ids;
};

} // namespace SeamSlots

#define RARIV_SLOTS(...)                                                                                               \
    auto slotMembers()                                                                                                 \
    {                                                                                                                  \
        return std::tie(__VA_ARGS__);                                                                                  \
    }                                                                                                                  \
    static constexpr std::string_view slotNames()                                                                      \
    {                                                                                                                  \
        return #__VA_ARGS__;                                                                                           \
    }                                                                                                                  \
    static const char* slotSignature()                                                                                 \
    {                                                                                                                  \
        return __PRETTY_FUNCTION__;                                                                                    \
    }                                                                                                                  \
    static inline const bool slotsDeclared = ::SeamSlots::declare(slotSignature(), __FILE__);

#define RARIV_SLOTS_JOIN2(a, b) a##b
#define RARIV_SLOTS_JOIN(a, b) RARIV_SLOTS_JOIN2(a, b)

// At namespace scope in the owner's .cpp: the instance the running application holds, reached
// when the walk runs (so a lazily made owner is made as the application makes it).
#define RARIV_INSTALLED(...)                                                                                           \
    namespace {                                                                                                        \
    const int RARIV_SLOTS_JOIN(rarivInstalled, __COUNTER__)                                                            \
        = ::SeamSlots::install(#__VA_ARGS__, [] { return ::SeamSlots::shape(__VA_ARGS__); });                          \
    }

// At namespace scope in the owner's .cpp: a slot standing alone, behind its accessor.
#define RARIV_LONE_SLOT(accessor)                                                                                      \
    namespace {                                                                                                        \
    const int RARIV_SLOTS_JOIN(rarivLone, __COUNTER__)                                                                 \
        = ::SeamSlots::install(#accessor, [] { return ::SeamSlots::lone(#accessor, accessor()); });                    \
    }
