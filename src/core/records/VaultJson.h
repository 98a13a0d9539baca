#pragma once
// The JSON forms of the vault's value records. Every codec is strict: a form that does not read
// fails as a whole with a VaultJsonError naming the key path and the reason, and nothing partial
// is returned. Keys a form does not define are ignored.
//
// A value type T takes part by having
//     VaultJson::Json json() const;                  // writes the object
//     static T read(const VaultJson::Object& object); // reads it, throwing VaultJsonError
// and then VaultJson::encode(value) and VaultJson::decode<T>(bytes) give its UTF-8 text.
#include "text/RawEnum.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

class VaultJsonError : public std::exception {
public:
    VaultJsonError(QString path, QString reason);

    // The key path from the top of the text: "fields[2].secret", "look.kind"; empty for the text itself.
    const QString& path() const { return m_path; }
    const QString& reason() const { return m_reason; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_path;
    QString m_reason;
    std::string m_what;
};

namespace VaultJson {

using Json = nlohmann::ordered_json;

QString text(const std::string& utf8);
std::string utf8(const QString& text);

// A JSON object being read, with its path for messages.
class Object {
public:
    // Fails unless `json` is an object.
    Object(const Json& json, QString path);
    // The object under `key` of `parent` (with an index: element `index` of the array there). Its
    // path is spelt out only when a message needs it, so reading thousands of records builds no
    // path texts; the parent and the key must outlive it.
    Object(const Json& json, const Object& parent, std::string_view key, qsizetype index = -1);

    QString path() const;
    QString pathOf(std::string_view key) const;
    [[noreturn]] void fail(std::string_view key, const QString& reason) const;

    // The value under a key; none when the key is absent or null.
    const Json* find(std::string_view key) const;
    // The value under a required key; fails when it is absent or null.
    const Json& need(std::string_view key) const;

    QString text(std::string_view key) const;
    std::optional<QString> optText(std::string_view key) const;
    bool flag(std::string_view key) const;
    std::optional<bool> optFlag(std::string_view key) const;
    // A point in time: any JSON number.
    double time(std::string_view key) const;
    std::optional<double> optTime(std::string_view key) const;
    // Integers must be whole and fit the range.
    qint64 integer(std::string_view key, qint64 min, qint64 max) const;
    std::optional<qint64> optInteger(std::string_view key, qint64 min, qint64 max) const;
    // Standard Base64 with padding.
    QByteArray bytes(std::string_view key) const;

    // Nested objects refer to this one and to `key` for their paths: both must outlive them.
    Object object(std::string_view key) const;
    std::optional<Object> optObject(std::string_view key) const;

    template <class E> E raw(std::string_view key) const { return rawAt<E>(key, need(key)); }
    template <class E> std::optional<E> optRaw(std::string_view key) const
    {
        const Json* j = find(key);
        return j ? std::optional<E>(rawAt<E>(key, *j)) : std::nullopt;
    }

    // A list of objects, each read by T::read.
    template <class T> QList<T> list(std::string_view key) const { return listAt<T>(key, need(key)); }
    template <class T> std::optional<QList<T>> optList(std::string_view key) const
    {
        const Json* j = find(key);
        return j ? std::optional<QList<T>>(listAt<T>(key, *j)) : std::nullopt;
    }

    template <class T> T read(std::string_view key) const { return T::read(object(key)); }
    template <class T> std::optional<T> optRead(std::string_view key) const
    {
        const Json* j = find(key);
        return j ? std::optional<T>(T::read(Object(*j, *this, key))) : std::nullopt;
    }

private:
    QString textAt(std::string_view key, const Json& j) const;
    template <class E> E rawAt(std::string_view key, const Json& j) const
    {
        const QString t = textAt(key, j);
        if (auto e = fromRaw<E>(t))
            return *e;
        fail(key, QStringLiteral("not a known value: \"%1\"").arg(t));
    }
    template <class T> QList<T> listAt(std::string_view key, const Json& j) const
    {
        if (!j.is_array())
            fail(key, QStringLiteral("expected an array"));
        QList<T> out;
        out.reserve(qsizetype(j.size()));
        qsizetype i = 0;
        for (const Json& item : j)
            out.append(T::read(Object(item, *this, key, i++)));
        return out;
    }

    const Json& m_json;
    const Object* m_parent = nullptr;
    std::string_view m_key; // under the parent
    qsizetype m_index = -1; // in the parent's array under m_key; -1 for none
    QString m_path; // a top object's own path
};

// A forgiving read, for forms that pass over what does not fit rather than fail: the string under
// `key`, none when the key is missing or holds another type. For either kind of nlohmann object.
template <class J> std::optional<QString> textAt(const J& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->template get<std::string>());
}

// Writing helpers: a point in time goes out whole when it is whole, else with its fraction;
// a time that is not finite cannot be written and fails.
Json time(double seconds, std::string_view key);
void put(Json& object, const char* key, const QString& value);
void put(Json& object, const char* key, const std::optional<QString>& value);
void put(Json& object, const char* key, const std::optional<bool>& value);
void putTime(Json& object, const char* key, double seconds);

template <class E> void putRaw(Json& object, const char* key, const std::optional<E>& value)
{
    if (value)
        object[key] = utf8(rawValue(*value));
}

template <class T> Json array(const QList<T>& items)
{
    Json out = Json::array();
    for (const T& item : items)
        out.push_back(item.json());
    return out;
}

// Compact UTF-8 JSON text.
QByteArray dump(const Json& json);
// The tree of a JSON text, the same as Json::parse gives (a repeated key keeps its first place and
// its last value); a discarded value when the text is not JSON, a text holding a zero byte
// included (the library would read it only up to the zero). Each object and array is made
// once at its full size: the library's own reading grows an object's members one by one, and
// every growth copies those already there, nested values and all.
Json parse(const char* begin, const char* end);
// The same for a text read a stretch at a time: `next` sets the next stretch, valid until it is
// called again, and returns false at the end. The text is never held whole.
Json parse(const std::function<bool(std::string_view&)>& next);
// Parses one JSON object; fails for anything else.
Json parseObject(const QByteArray& utf8);

template <class T> QByteArray encode(const T& value)
{
    return dump(value.json());
}

template <class T> T decode(const QByteArray& utf8)
{
    const Json json = parseObject(utf8);
    return T::read(Object(json, QString()));
}

} // namespace VaultJson
