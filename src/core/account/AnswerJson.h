#pragma once
// Reading the server's answers leniently: a key that is missing or of another type reads as
// nothing, and the caller decides whether that is damage or a default.
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace AnswerJson {

using Json = nlohmann::ordered_json;

// The value under `name` when `object` is an object that has it.
inline const Json* member(const Json& object, const char* name)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// A value already known to be a text, as a QString.
inline QString string(const Json& value)
{
    const std::string& utf8 = value.get_ref<const std::string&>();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// The text under `name`; none when it is missing or not a text.
inline std::optional<QString> text(const Json& object, const char* name)
{
    const Json* value = member(object, name);
    if (!value || !value->is_string())
        return std::nullopt;
    return string(*value);
}

// The object under `name`, or an empty object.
inline Json objectOrEmpty(const Json& object, const char* name)
{
    const Json* value = member(object, name);
    return value && value->is_object() ? *value : Json::object();
}

// The list under `name` when every element is an object; anything else, a list with a single
// element of another type included, reads as an empty list.
inline const Json& objectList(const Json& answer, const char* name)
{
    static const Json empty = Json::array();
    const Json* list = member(answer, name);
    if (!list || !list->is_array())
        return empty;
    for (const Json& element : *list)
        if (!element.is_object())
            return empty;
    return *list;
}

} // namespace AnswerJson
