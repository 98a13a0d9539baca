/*
 * Reads and writes JSON strictly, so that each failed read can name the place in the text. Reading
 * goes from bytes through parse(), where TreeBuilder makes the tree, to Object, a light view whose
 * typed getters fetch through need() or find() and report through fail(). Objects hold references
 * to the tree and to their parent Object, so both must stay alive while a view is in use. Writing
 * goes the other way: the put helpers fill an object and dump() makes the text.
 */
#include "core/records/VaultJson.h"

#include "platform/Codec.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

// The message is put together here because what() is noexcept and only hands out a pointer. Path
// "look.kind" and reason "missing" give "look.kind: missing"; an empty path gives the reason
// alone.
VaultJsonError::VaultJsonError(QString path, QString reason)
    : m_path(std::move(path))
    , m_reason(std::move(reason))
{
    m_what = (m_path.isEmpty() ? m_reason : m_path + QStringLiteral(": ") + m_reason).toStdString();
}

namespace VaultJson {

namespace {

// The largest doubles that are still exact integers; beyond them a "whole" number may not be.
constexpr double exactLimit = 9007199254740992.0; // 2^53

QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

} // namespace

QString text(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

Object::Object(const Json& json, QString path)
    : m_json(json)
    , m_path(std::move(path))
{
    if (!json.is_object())
        throw VaultJsonError(m_path, QStringLiteral("expected an object"));
}

// Keeps the address of `parent` and a view of `key`, not copies. The members are set before the
// check below because path() needs them to word the error.
Object::Object(const Json& json, const Object& parent, std::string_view key, qsizetype index)
    : m_json(json)
    , m_parent(&parent)
    , m_key(key)
    , m_index(index)
{
    if (!json.is_object())
        throw VaultJsonError(path(), QStringLiteral("expected an object"));
}

// Climbs to the top object through the parents. Element 2 of "fields" in an unnamed top object
// gives "fields[2]", and pathOf("secret") on that element gives "fields[2].secret".
QString Object::path() const
{
    if (!m_parent)
        return m_path;
    QString path = m_parent->pathOf(m_key);
    if (m_index >= 0)
        path += QLatin1Char('[') + QString::number(m_index) + QLatin1Char(']');
    return path;
}

QString Object::pathOf(std::string_view key) const
{
    const QString base = path();
    return base.isEmpty() ? keyText(key) : base + QLatin1Char('.') + keyText(key);
}

void Object::fail(std::string_view key, const QString& reason) const
{
    throw VaultJsonError(pathOf(key), reason);
}

// Null counts as absent here, so the optional getters give none for both. The pointer leads into
// the tree and is good only as long as the tree is unchanged.
const Json* Object::find(std::string_view key) const
{
    const auto it = m_json.find(key);
    if (it == m_json.end() || it->is_null())
        return nullptr;
    return &*it;
}

// fail() does not return, so the iterator is dereferenced only when it points at a value.
const Json& Object::need(std::string_view key) const
{
    const auto it = m_json.find(key);
    if (it == m_json.end())
        fail(key, QStringLiteral("missing"));
    if (it->is_null())
        fail(key, QStringLiteral("null"));
    return *it;
}

QString Object::textAt(std::string_view key, const Json& j) const
{
    if (!j.is_string())
        fail(key, QStringLiteral("expected a string"));
    return VaultJson::text(j.get_ref<const std::string&>());
}

QString Object::text(std::string_view key) const
{
    return textAt(key, need(key));
}

std::optional<QString> Object::optText(std::string_view key) const
{
    const Json* j = find(key);
    return j ? std::optional<QString>(textAt(key, *j)) : std::nullopt;
}

// Only a JSON boolean will do: 0, 1 and "true" all fail.
bool Object::flag(std::string_view key) const
{
    const Json& j = need(key);
    if (!j.is_boolean())
        fail(key, QStringLiteral("expected true or false"));
    return j.get<bool>();
}

// Optional covers only absent or null. A value that is there goes through the strict getter, so a
// wrong type still fails, as in the other optional getters.
std::optional<bool> Object::optFlag(std::string_view key) const
{
    return find(key) ? std::optional<bool>(flag(key)) : std::nullopt;
}

double Object::time(std::string_view key) const
{
    const Json& j = need(key);
    if (!j.is_number())
        fail(key, QStringLiteral("expected a number of seconds"));
    return j.get<double>();
}

std::optional<double> Object::optTime(std::string_view key) const
{
    return find(key) ? std::optional<double>(time(key)) : std::nullopt;
}

qint64 Object::integer(std::string_view key, qint64 min, qint64 max) const
{
    const Json& j = need(key);
    // The library keeps non-negative whole numbers as unsigned, and is_number_integer() is true
    // for those too, so this case has to be tested first.
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v > std::uint64_t(max))
            fail(key, QStringLiteral("out of range"));
        return qint64(v);
    }
    if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        if (v < min || v > max)
            fail(key, QStringLiteral("out of range"));
        return v;
    }
    if (j.is_number_float()) {
        // 12.0 is a whole number written with a point; 12.5 is not.
        const double d = j.get<double>();
        // Infinity equals its own truncation, so it needs the separate test for being finite.
        if (!std::isfinite(d) || std::trunc(d) != d)
            fail(key, QStringLiteral("not a whole number"));
        // 1e3 is accepted as 1000 if the range allows it. 1e16 fails whatever the range, being
        // beyond 2^53.
        if (d < -exactLimit || d > exactLimit || d < double(min) || d > double(max))
            fail(key, QStringLiteral("out of range"));
        return qint64(d);
    }
    fail(key, QStringLiteral("expected a whole number"));
}

std::optional<qint64> Object::optInteger(std::string_view key, qint64 min, qint64 max) const
{
    return find(key) ? std::optional<qint64>(integer(key, min, max)) : std::nullopt;
}

// A missing, null or non-string value has already failed in text() with its own reason, so the
// Base64 message is kept for strings that do not decode.
QByteArray Object::bytes(std::string_view key) const
{
    const QString t = text(key);
    if (auto b = Codec::fromBase64(t))
        return *b;
    fail(key, QStringLiteral("not valid Base64"));
}

// The result points back at this object, so calling object() on a temporary and keeping what it
// returns leaves a dangling parent.
Object Object::object(std::string_view key) const
{
    return Object(need(key), *this, key);
}

std::optional<Object> Object::optObject(std::string_view key) const
{
    const Json* j = find(key);
    return j ? std::optional<Object>(Object(*j, *this, key)) : std::nullopt;
}

// 5.0 is written as 5 and 5.25 as it is. The limit keeps the integer cast exact and in range, so a
// huge whole value such as 1e300 stays a double. The library would write NaN or infinity as null,
// which a required time could not be read back from, hence the error. Its path is the key alone,
// as the enclosing objects are not known here.
Json time(double seconds, std::string_view key)
{
    if (!std::isfinite(seconds))
        throw VaultJsonError(keyText(key), QStringLiteral("a point in time must be a finite number"));
    if (std::trunc(seconds) == seconds && std::fabs(seconds) <= exactLimit)
        return Json(std::int64_t(seconds));
    return Json(seconds);
}

void put(Json& object, const char* key, const QString& value)
{
    object[key] = utf8(value);
}

// No value writes no key rather than a null, and find() reads the absent key back as none.
void put(Json& object, const char* key, const std::optional<QString>& value)
{
    if (value)
        object[key] = utf8(*value);
}

void put(Json& object, const char* key, const std::optional<bool>& value)
{
    if (value)
        object[key] = *value;
}

void putTime(Json& object, const char* key, double seconds)
{
    object[key] = time(seconds, key);
}

// The library throws on strings that are not valid UTF-8. Those written by put() come from
// QString::toUtf8().
QByteArray dump(const Json& json)
{
    const std::string text = json.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

namespace {

// Collects the values of every open object and array on two stacks shared by all levels, and
// makes each container only when it closes, with its elements moved in.
class TreeBuilder {
public:
    // Set once the outermost value is complete, when put() finds no container open.
    Json result;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return put(Json(value)); }
    bool string(std::string& value) { return put(Json(value)); }
    bool binary(Json::binary_t& value) { return put(Json::binary(value)); }

    bool start_object(std::size_t)
    {
        m_open.push_back(Open {true, m_members.size(), 0});
        return true;
    }
    // Looks only from this object's own start, so the same name in an enclosing object is not
    // taken for a repeat. In {"a":1,"b":2,"a":3} the second "a" points `pending` back at the first
    // slot, giving a = 3, then b = 2. A new name gets a null placeholder, which put() replaces.
    bool key(std::string& name)
    {
        Open& open = m_open.back();
        for (std::size_t i = open.start; i < m_members.size(); ++i) {
            if (m_members[i].first == name) {
                open.pending = i;
                return true;
            }
        }
        open.pending = m_members.size();
        m_members.emplace_back(name, Json());
        return true;
    }
    bool end_object()
    {
        const std::size_t start = m_open.back().start;
        // Closed before the call to put() below, so that the finished object goes to the container
        // around it and not into itself.
        m_open.pop_back();
        Json object(Json::value_t::object);
        // Filling the underlying vector directly skips the library's search for an equal key at
        // each insertion; key() has already made the names unique.
        auto& members = object.get_ref<Json::object_t&>();
        members.reserve(m_members.size() - start);
        for (std::size_t i = start; i < m_members.size(); ++i)
            members.emplace_back(std::move(m_members[i].first), std::move(m_members[i].second));
        // Only this object's members go. In {"a":{"b":1}} the stack holds a, b; closing the inner
        // object removes b, and the result lands in the slot of a, which is still pending.
        m_members.erase(m_members.begin() + std::ptrdiff_t(start), m_members.end());
        return put(std::move(object));
    }
    bool start_array(std::size_t)
    {
        m_open.push_back(Open {false, m_elements.size(), 0});
        return true;
    }
    // Works as end_object() does, on the element stack: take the elements from `start` on, close,
    // then hand the array to the container around it.
    bool end_array()
    {
        const std::size_t start = m_open.back().start;
        m_open.pop_back();
        Json array(Json::value_t::array);
        auto& elements = array.get_ref<Json::array_t&>();
        elements.reserve(m_elements.size() - start);
        for (std::size_t i = start; i < m_elements.size(); ++i)
            elements.push_back(std::move(m_elements[i]));
        m_elements.erase(m_elements.begin() + std::ptrdiff_t(start), m_elements.end());
        return put(std::move(array));
    }
    // Returning false makes sax_parse() return false, so malformed text ends in a discarded value
    // instead of an exception.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // Positions are indices rather than pointers because the shared stacks may reallocate as they
    // grow.
    struct Open {
        bool object;
        std::size_t start; // its first member or element on the stack
        std::size_t pending; // an object's member whose value comes next
    };

    // Each finished value, plain or container, passes through here: to the result, to the pending
    // member of an object, or to the end of an array's elements.
    bool put(Json&& value)
    {
        if (m_open.empty())
            result = std::move(value);
        else if (m_open.back().object)
            m_members[m_open.back().pending].second = std::move(value);
        else
            m_elements.push_back(std::move(value));
        return true;
    }

    std::vector<Open> m_open;
    std::vector<std::pair<std::string, Json>> m_members;
    std::vector<Json> m_elements;
};

// An input iterator over a text read in stretches. Every copy reads the one shared position, as
// the parser only ever steps one character forward; the end is any iterator whose text ran out.
class StretchIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    struct Text {
        // Held by reference, so the function must outlive this text.
        const std::function<bool(std::string_view&)>& next;
        const char* at = nullptr;
        const char* end = nullptr;
        bool nul = false; // a stretch read so far holds a zero byte
        bool exhausted()
        {
            std::string_view stretch;
            // Both pointers start out null, so the first test fetches the first stretch, and empty
            // stretches are passed over. Each test made after the end calls `next` again, which
            // must then go on returning false.
            while (at == end) {
                if (!next(stretch))
                    return true;
                at = stretch.data();
                end = at + stretch.size();
                nul = nul || std::memchr(at, 0, stretch.size());
            }
            return false;
        }
    };

    explicit StretchIterator(Text* text = nullptr)
        : m_text(text)
    {
    }
    // Valid only after a comparison with the end, since that is what fetches the next stretch once
    // the current one is used up.
    reference operator*() const { return *m_text->at; }
    StretchIterator& operator++()
    {
        ++m_text->at;
        return *this;
    }
    StretchIterator operator++(int)
    {
        StretchIterator before = *this;
        ++m_text->at;
        return before;
    }
    // Compares only whether each side has run out, so two iterators still inside a text are equal.
    // That suits a test against the end and nothing finer.
    friend bool operator==(const StretchIterator& a, const StretchIterator& b) { return a.done() == b.done(); }
    friend bool operator!=(const StretchIterator& a, const StretchIterator& b) { return a.done() != b.done(); }

private:
    Text* m_text;
    bool done() const { return !m_text || m_text->exhausted(); }
};

// The library also reports an error for anything but white space after the first value. A tree
// left half built by an error is dropped with the builder.
template <class Iterator> Json parseWith(Iterator begin, Iterator end)
{
    TreeBuilder builder;
    if (!Json::sax_parse(begin, end, &builder))
        return Json(Json::value_t::discarded);
    return std::move(builder.result);
}

} // namespace

// The library's reader takes a zero byte for the end of the text and accepts what came before it,
// so "{}" followed by a zero and anything at all would read as "{}". A zero byte is never part of
// a JSON text (not even inside a string), so a text that holds one is none.
Json parse(const char* begin, const char* end)
{
    // The first test keeps memchr() from being called on an empty range, whose pointers may be
    // null. Empty text then fails in the parser and is discarded as well.
    if (begin != end && std::memchr(begin, 0, std::size_t(end - begin)))
        return Json(Json::value_t::discarded);
    return parseWith(begin, end);
}

Json parse(const std::function<bool(std::string_view&)>& next)
{
    // Both the iterator's copies and the check after parsing use this one object, so it must live
    // here and not inside the iterator.
    StretchIterator::Text text {next};
    Json json = parseWith(StretchIterator(&text), StretchIterator());
    // The reader stops at a zero byte, so the zero is in a stretch it has read.
    if (text.nul)
        return Json(Json::value_t::discarded);
    return json;
}

// Tells two failures apart: "[1]" is JSON but not an object, while "{" is not JSON. The path is
// empty because the fault concerns the text as a whole.
Json parseObject(const QByteArray& utf8)
{
    Json json = parse(utf8.constData(), utf8.constData() + utf8.size());
    if (json.is_discarded())
        throw VaultJsonError(QString(), QStringLiteral("not JSON"));
    if (!json.is_object())
        throw VaultJsonError(QString(), QStringLiteral("expected an object"));
    return json;
}

} // namespace VaultJson
