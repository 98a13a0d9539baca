// The unlock job of the reader helper: opens one locked PDF with the passwords it is given, so a
// hostile file is decoded where no vault secret but these candidates lives.
//
// Standard input: the number of candidates (4 bytes, big-endian, at most 10), each candidate as a
// 4-byte big-endian length and its UTF-8 bytes, then the PDF's bytes to the end (at most 200 MiB).
// The copy's path is the job's one argument; the copy is made 0600 and never over an existing
// file. Standard output is one line: "opened <index>", "nomatch", "notpdf", "notlocked" or "nocopy".
#include "reader/Unlock.h"

#include "platform/files/Descriptors.h"
#include "reader/Stdin.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t maxCandidates = 10;
constexpr std::size_t maxBytes = 209715200;

void wipe(std::string& text)
{
    explicit_bzero(text.data(), text.size());
}

bool readExactly(void* buffer, std::size_t size)
{
    return Descriptors::readAll(STDIN_FILENO, static_cast<char*>(buffer), size);
}

bool readLength(std::uint32_t& value)
{
    unsigned char bytes[4];
    if (!readExactly(bytes, 4))
        return false;
    value = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8)
        | std::uint32_t(bytes[3]);
    return true;
}

int say(const char* word)
{
    std::printf("%s\n", word);
    std::fflush(stdout);
    return 0;
}

std::unique_ptr<QPDF> open(const std::string& data, const char* password)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile("statement", data.data(), data.size(), password);
    return pdf;
}

// UTF-8 (what AES-256 documents use), and for text beyond ASCII also PDFDocEncoding, which older
// encryption compares byte by byte.
std::vector<std::string> forms(const std::string& secret)
{
    std::vector<std::string> out {secret};
    if (std::all_of(secret.begin(), secret.end(), [](char c) { return (unsigned char)c < 0x80; }))
        return out;
    std::string pdfDoc;
    if (QUtil::utf8_to_pdf_doc(secret, pdfDoc) && pdfDoc != secret)
        out.push_back(pdfDoc);
    wipe(pdfDoc);
    return out;
}

bool writeCopy(QPDF& pdf, const char* path)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    FILE* stream = ::fdopen(fd, "wb");
    if (!stream) {
        ::close(fd);
        return false;
    }
    try {
        QPDFWriter writer(pdf, "unlocked statement", stream, true);
        writer.setPreserveEncryption(false);
        writer.write();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool wholeCopy(const char* path, std::size_t pages)
{
    try {
        QPDF copy;
        copy.setSuppressWarnings(true);
        copy.processFile(path);
        return !copy.isEncrypted() && copy.getAllPages().size() == pages;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

int Unlock::run(const char* copyPath)
{
    std::uint32_t count = 0;
    if (!readLength(count) || count > maxCandidates)
        return 2;
    std::vector<std::string> secrets;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t length = 0;
        if (!readLength(length) || length > 65536)
            return 2;
        std::string secret(length, '\0');
        if (!readExactly(secret.data(), length))
            return 2;
        secrets.push_back(std::move(secret));
    }
    std::string data;
    const Stdin::Rest rest = Stdin::readRest(data, maxBytes);
    if (rest == Stdin::Rest::failed)
        return 2;
    if (rest == Stdin::Rest::tooLarge)
        return say("notpdf");
    auto done = [&](const char* word) {
        for (std::string& secret : secrets)
            wipe(secret);
        return say(word);
    };

    try {
        open(data, "");
        // It opened without a password: nothing to unlock (an owner password alone locks nothing).
        return done("notlocked");
    } catch (const QPDFExc& e) {
        if (e.getErrorCode() != qpdf_e_password)
            return done("notpdf");
    } catch (const std::exception&) {
        return done("notpdf");
    }

    for (std::size_t i = 0; i < secrets.size(); ++i) {
        std::unique_ptr<QPDF> pdf;
        std::vector<std::string> tries = forms(secrets[i]);
        for (const std::string& form : tries) {
            try {
                pdf = open(data, form.c_str());
                break;
            } catch (const std::exception&) {
            }
        }
        for (std::string& form : tries)
            wipe(form);
        if (!pdf)
            continue;
        std::size_t pages = 0;
        try {
            pages = pdf->getAllPages().size();
        } catch (const std::exception&) {
            return done("nocopy");
        }
        if (writeCopy(*pdf, copyPath) && wholeCopy(copyPath, pages)) {
            char line[32];
            std::snprintf(line, sizeof line, "opened %zu", i);
            return done(line);
        }
        ::unlink(copyPath);
        return done("nocopy");
    }
    return done("nomatch");
}
