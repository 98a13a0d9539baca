#pragma once
// A failure of the file system (opening, reading, writing, a file that changed under us), with
// the file's path and the system's reason in its text.
#include <QString>
#include <stdexcept>

class FileError : public std::runtime_error {
public:
    FileError(const QString& path, const QString& reason)
        : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString())
        , m_path(path)
        , m_reason(reason)
    { }

    QString path() const { return m_path; }
    QString reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};
