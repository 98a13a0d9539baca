#pragma once
// The codes the store "mails". Each is printed on standard output as "mail <address> <code>", so a
// person running the store locally can read it; with the test routes on, the codes still waiting
// are also kept in a file next to the database, so that a restarted store answers /test/mail for a
// code it mailed before.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace teststore {

class Outbox {
public:
    // `file` empty: nothing is kept on disk.
    explicit Outbox(std::filesystem::path file);

    void send(const std::string& email, const std::string& code);
    void forget(const std::string& email);
    std::optional<std::string> find(const std::string& email) const;

private:
    void save() const;

    std::filesystem::path m_file;
    std::map<std::string, std::string> m_codes;
};

} // namespace teststore
