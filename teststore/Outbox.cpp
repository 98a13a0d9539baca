#include "Outbox.h"

#include <cstdio>
#include <fstream>

namespace teststore {

Outbox::Outbox(std::filesystem::path file)
    : m_file(std::move(file))
{
    if (m_file.empty())
        return;
    std::ifstream in(m_file);
    std::string email, code;
    while (in >> email >> code)
        m_codes[email] = code;
}

void Outbox::send(const std::string& email, const std::string& code)
{
    m_codes[email] = code;
    save();
    // Addresses are checked before a code is made: no spaces or line breaks reach this line.
    std::printf("mail %s %s\n", email.c_str(), code.c_str());
    std::fflush(stdout);
}

void Outbox::forget(const std::string& email)
{
    if (m_codes.erase(email))
        save();
}

std::optional<std::string> Outbox::find(const std::string& email) const
{
    const auto found = m_codes.find(email);
    if (found == m_codes.end())
        return std::nullopt;
    return found->second;
}

void Outbox::save() const
{
    if (m_file.empty())
        return;
    // Written whole beside the file and renamed over it, so a store stopped midway leaves the old one.
    std::filesystem::path next = m_file;
    next += ".next";
    {
        std::ofstream out(next, std::ios::trunc);
        for (const auto& [email, code] : m_codes)
            out << email << ' ' << code << '\n';
    }
    std::error_code ignored;
    std::filesystem::rename(next, m_file, ignored);
}

} // namespace teststore
