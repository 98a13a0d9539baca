/*
 * Gathers a request's bytes piece by piece and decodes them once they form a whole JSON object.
 * add() appends each piece and, after a closing brace, gives the entire buffer to parse(), whose
 * flag tells text that isn't yet an object from an object that can't be a request. Complete and
 * failed are final, so one reader serves one request.
 */
#include "bridge/server/BridgeRequest.h"

#include <nlohmann/json.hpp>

namespace {

// Trailing JSON blanks are skipped, so a final newline does no harm; an empty or all-blank buffer
// gives false.
bool endsInBrace(const QByteArray& buffer)
{
    for (qsizetype i = buffer.size() - 1; i >= 0; --i) {
        const char c = buffer.at(i);
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        return c == '}';
    }
    return false;
}

} // namespace

std::optional<BridgeRequest> BridgeRequestReader::parse(const QByteArray& text, bool* isObject)
{
    if (isObject)
        *isObject = false;
    using Json = nlohmann::json;
    // The last argument turns exceptions off: malformed or partial text yields a discarded value
    // instead.
    const Json json = Json::parse(text.cbegin(), text.cend(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    if (isObject)
        *isObject = true;
    const auto command = json.find("command");
    if (command == json.end() || !command->is_string())
        return std::nullopt;
    BridgeRequest request;
    request.command = QString::fromStdString(command->get<std::string>());
    const auto args = json.find("args");
    if (args != json.end() && args->is_array()) {
        QStringList list;
        bool allText = true;
        for (const Json& arg : *args) {
            // One non-text element drops the whole list: ["a", 1] leaves args empty, not ["a"].
            if (!arg.is_string()) {
                allText = false;
                break;
            }
            list.append(QString::fromStdString(arg.get<std::string>()));
        }
        if (allText)
            request.args = list;
    }
    const auto via = json.find("via");
    if (via != json.end() && via->is_string())
        request.via = QString::fromStdString(via->get<std::string>());
    return request;
}

BridgeRequestReader::State BridgeRequestReader::add(const QByteArray& bytes)
{
    if (m_state != State::reading)
        return m_state;
    m_buffer += bytes;
    // The cap holds however the bytes arrive: a request larger than it is never read, even whole.
    if (m_buffer.size() > cap) {
        m_state = State::failed;
        return m_state;
    }
    // The brace may only close an inner object or sit inside a string: {"command":"a} doesn't
    // parse, so reading goes on.
    if (endsInBrace(m_buffer)) {
        bool isObject = false;
        if (auto request = parse(m_buffer, &isObject)) {
            m_request = std::move(*request);
            m_state = State::complete;
            return m_state;
        }
        // An object that is whole but no request ({}, no command) is answered at once.
        if (isObject) {
            m_state = State::failed;
            return m_state;
        }
    }
    return m_state;
}
